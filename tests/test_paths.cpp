// Where the game's files live in its two modes, and the command line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "persist/persist.h"
#include "platform/files.h"
#include "platform/headless/headless.h"
#include "platform/paths.h"
#include "shell/game.h"
#include "shell/options.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;

// A private temporary folder, removed afterwards.
class TempDir {
  public:
    // mkdtemp replaces the trailing XXXXXX of the writable array in place and creates that folder,
    // so each TempDir gets a fresh folder of its own. The template must be a char array rather
    // than a string literal because mkdtemp edits it.
    TempDir() {
        char tmpl[] = "/tmp/vexaloid-paths-XXXXXX";
        path_ = mkdtemp(tmpl);
    }
    // remove_all deletes the folder together with everything the test left in it, including nested
    // folders made by makefolders.
    ~TempDir() { fs::remove_all(path_); }
    // Joins with exactly one "/" and returns a plain string, so t / "a/b/c" is "<folder>/a/b/c".
    // The result can go straight to the code under test or to std::ofstream.
    std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// One row of the choosepaths table: the Machine given as input, and the mode and folders expected
// back. The name is used as the instance name.
struct ChoiceCase {
    const char* name;
    Machine machine;
    RunMode mode;
    const char* sounds;
    const char* settings;
    const char* userdata;
    // Only whether nohome is non-empty is expected; its text is printed when that check fails.
    bool nohome;
};

class Choice : public testing::TestWithParam<ChoiceCase> {};

// choosepaths takes everything it looks at from the Machine. Each row therefore fixes HOME, the
// XDG folders, the Windows flag and %APPDATA% without touching the real environment.
TEST_P(Choice, PathsFollowTheModeAndTheXdgRules) {
    const ChoiceCase& c = GetParam();
    const Paths p = choosepaths(c.machine);
    EXPECT_EQ(p.mode, c.mode);
    EXPECT_EQ(p.sounds, c.sounds);
    EXPECT_EQ(p.settings, c.settings);
    EXPECT_EQ(p.userdata, c.userdata);
    EXPECT_EQ(!p.nohome.empty(), c.nohome) << p.nohome;
    // hiscore() is expected to be userdata plus "/hiscore.dat", or empty when userdata is empty.
    // InstalledDefaults gives "/home/ann/.local/share/vexaloid/hiscore.dat" and NoHome gives "".
    // userdata[0] tests for an empty C string.
    EXPECT_EQ(p.hiscore(), c.userdata[0] ? std::string(c.userdata) + "/hiscore.dat" : "");
}

// Short names keep each table row compact.
constexpr RunMode kP = RunMode::portable, kI = RunMode::installed;
// This is the sound folder expected for the program folder "/opt/vx/games": the program folder's
// parent plus "/share/games/vexaloid". MovedTree shows the same rule, turning "/tmp/t/usr/games"
// into "/tmp/t/usr/share/games/vexaloid".
constexpr const char* kSounds = "/opt/vx/share/games/vexaloid";

// In these rows the Machine fields are, in order: a flag that selects portable mode when true, the
// program folder, HOME, the XDG data folder, the XDG config folder, the Windows flag and
// %APPDATA%. The rows fix several rules. A trailing slash in HOME or an XDG folder yields no
// doubled slash. A missing or relative HOME leaves settings empty. nohome is expected only when
// userdata is empty too. On Windows every backslash becomes "/", so a share path starting with two
// backslashes starts with "//".
INSTANTIATE_TEST_SUITE_P(
    Paths, Choice,
    testing::Values(
        // data/ in the working folder: everything relative to it, whatever the environment.
        ChoiceCase{"PortableIgnoresTheEnvironment",
                   {true, "/opt/vx/games", "/home/ann", "/x", "/y", false, ""},
                   kP,
                   "data",
                   "../config/settings.cfg",
                   "data",
                   false},
        ChoiceCase{"PortableWithoutHome",
                   {true, "/opt/vx/games", "", "", "", false, ""},
                   kP,
                   "data",
                   "../config/settings.cfg",
                   "data",
                   false},
        ChoiceCase{"InstalledDefaults",
                   {false, "/opt/vx/games", "/home/ann", "", "", false, ""},
                   kI,
                   kSounds,
                   "/home/ann/.config/vexaloid/settings.cfg",
                   "/home/ann/.local/share/vexaloid",
                   false},
        ChoiceCase{"InstalledXdgFolders",
                   {false, "/opt/vx/games", "/home/ann", "/d/x", "/c/y/", false, ""},
                   kI,
                   kSounds,
                   "/c/y/vexaloid/settings.cfg",
                   "/d/x/vexaloid",
                   false},
        // Relative XDG folders are invalid and ignored.
        ChoiceCase{"RelativeXdgIgnored",
                   {false, "/opt/vx/games", "/home/ann", "rel", "./c", false, ""},
                   kI,
                   kSounds,
                   "/home/ann/.config/vexaloid/settings.cfg",
                   "/home/ann/.local/share/vexaloid",
                   false},
        ChoiceCase{"HomeWithTrailingSlash",
                   {false, "/opt/vx/games", "/home/ann/", "", "", false, ""},
                   kI,
                   kSounds,
                   "/home/ann/.config/vexaloid/settings.cfg",
                   "/home/ann/.local/share/vexaloid",
                   false},
        ChoiceCase{"NoHomeButXdgDataHome",
                   {false, "/opt/vx/games", "", "/d", "", false, ""},
                   kI,
                   kSounds,
                   "",
                   "/d/vexaloid",
                   false},
        ChoiceCase{
            "NoHome", {false, "/opt/vx/games", "", "", "", false, ""}, kI, kSounds, "", "", true},
        ChoiceCase{"RelativeHome",
                   {false, "/opt/vx/games", "home/ann", "", "", false, ""},
                   kI,
                   kSounds,
                   "",
                   "",
                   true},
        // A moved tree: the sounds beside the program's own folder.
        ChoiceCase{"MovedTree",
                   {false, "/tmp/t/usr/games", "/h", "", "", false, ""},
                   kI,
                   "/tmp/t/usr/share/games/vexaloid",
                   "/h/.config/vexaloid/settings.cfg",
                   "/h/.local/share/vexaloid",
                   false},
        // Windows: data\ beside the program, whatever HOME or XDG say.
        ChoiceCase{"WindowsPortable",
                   {true, "C:/Games/Vexaloid", "/home/ann", "/x", "/y", true,
                    "C:\\Users\\ann\\AppData\\Roaming"},
                   kP,
                   "data",
                   "settings.cfg",
                   "data",
                   false},
        // Without it, %APPDATA% with "/" throughout; the sounds beside the program.
        ChoiceCase{"WindowsInstalled",
                   {false, "C:\\Program Files\\Vexaloid", "", "", "", true,
                    "C:\\Users\\ann\\AppData\\Roaming\\"},
                   kI,
                   "C:/Program Files/Vexaloid/sounds",
                   "C:/Users/ann/AppData/Roaming/Vexaloid/settings.cfg",
                   "C:/Users/ann/AppData/Roaming/Vexaloid",
                   false},
        ChoiceCase{"WindowsShare",
                   {false, "//srv/games", "", "", "", true, "\\\\srv\\profiles\\ann"},
                   kI,
                   "//srv/games/sounds",
                   "//srv/profiles/ann/Vexaloid/settings.cfg",
                   "//srv/profiles/ann/Vexaloid",
                   false},
        // A HOME is no substitute on Windows; a relative %APPDATA% is none.
        ChoiceCase{"WindowsNoAppdata",
                   {false, "C:/Games", "/home/ann", "", "", true, ""},
                   kI,
                   "C:/Games/sounds",
                   "",
                   "",
                   true},
        ChoiceCase{"WindowsRelativeAppdata",
                   {false, "C:/Games", "", "", "", true, "AppData"},
                   kI,
                   "C:/Games/sounds",
                   "",
                   "",
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

// Each row gives a folder and whether canmakefolder should accept it. The rows cover an existing
// folder, missing levels under an existing folder, a regular file where the folder would be, and a
// file partway up the path.
TEST(Paths, CanMakeFolderFindsTheNearestExistingAncestor) {
    TempDir t;
    // The temporary stream writes and closes at the end of the statement, so the file exists
    // before the checks run.
    std::ofstream(t / "file") << "x";
    fs::create_directories(t / "dir");
    struct {
        std::string dir;
        bool ok;
    } cases[] = {
        {t / "dir", true},             // exists
        {t / "new/a/b", true},         // made under a folder that exists
        {t / "file", false},           // a file in the folder's place
        {t / "file/below/it", false},  // a file on the way
    };
    // The path is streamed so that a failure names its row.
    for (const auto& c : cases) EXPECT_EQ(canmakefolder(c.dir), c.ok) << c.dir;
}

// makefolders returns nullopt on success and an error text otherwise. The steps check a fresh
// tree, a tree that is already there, and a path blocked by a file.
TEST(Paths, MakeFoldersMakesPrivateParentsAndReportsAFileInTheWay) {
    TempDir t;
    EXPECT_EQ(files::makefolders(t / "a/b/c"), std::nullopt);
    struct stat st;
    // ASSERT stops the test here because st is read below only when stat succeeded.
    ASSERT_EQ(stat((t / "a/b").c_str(), &st), 0);
    // Only the permission bits are compared: an intermediate level must be 0700, readable by its
    // owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A second call on an existing tree still succeeds, so callers may make the folders before
    // every write.
    EXPECT_EQ(files::makefolders(t / "a/b/c"), std::nullopt);  // already there
    std::ofstream(t / "f") << "x";
    auto err = files::makefolders(t / "f/g");
    ASSERT_TRUE(err.has_value());
    // The error text must contain the path of the blocking file, "<folder>/f", not just the
    // requested "<folder>/f/g".
    EXPECT_NE(err->find(t / "f"), std::string::npos) << *err;
}

// The installed game's files through its own readers and writer: nothing in
// the working folder, the user data folder made only when the record is stored.
TEST(InstalledMode, BestScoreAndSettingsLiveInTheXdgFolders) {
    // HOME points to a folder that does not exist yet and both XDG folders are empty. The defaults
    // under HOME therefore apply, and any folder made shows up under t.
    TempDir t;
    const Paths p = choosepaths({false, "/nowhere/games", t / "home", "", "", false, ""});
    HeadlessPlatform pf;
    Game g(pf);
    g.paths = p;
    // Mode 0 reads; with no file present the best score stays 0.
    hiscorefile(g, 0);
    EXPECT_EQ(g.player.hscore, 0);
    EXPECT_FALSE(fs::exists(t / "home")) << "reading must not make folders";
    g.player.hscore = 4321;
    // Mode 1 writes, and to do so it must create .local/share/vexaloid under the still-missing
    // HOME.
    hiscorefile(g, 1);
    std::ifstream in(t / "home/.local/share/vexaloid/hiscore.dat", std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // 4321 is 0x10E1, so the four bytes E1 10 00 00 are the score in little-endian order.
    EXPECT_EQ(bytes, (std::vector<char>{char(0xE1), 0x10, 0, 0}));
    g.player.hscore = 0;
    hiscorefile(g, 0);
    // After the score is zeroed, reading back restores 4321 from the file just written.
    EXPECT_EQ(g.player.hscore, 4321);

    // The settings file is 16 bytes, all zero except 0x1e (30) at offset 12. readsettings must
    // turn that into a timerhz of 30.
    fs::create_directories(t / "home/.config/vexaloid");
    std::ofstream(t / "home/.config/vexaloid/settings.cfg", std::ios::binary)
        .write("\0\0\0\0\0\0\0\0\0\0\0\0\x1e\0\0\0", 16);
    readsettings(g);
    EXPECT_EQ(g.timerhz, 30);
}

// With no HOME, no XDG folders and no %APPDATA%, the settings and user data paths come out empty.
// The working folder is an empty temporary one, so any read or write that fell back to a relative
// or empty path would leave something in it.
TEST(InstalledMode, WithoutAUsableHomeNothingIsStored) {
    TempDir t;
    // The old working folder is restored before the checks, so later tests do not run inside a
    // folder that is about to be removed.
    const std::string here = files::cwd();
    ASSERT_TRUE(files::changedir(t.path()));
    HeadlessPlatform pf;
    Game g(pf);
    g.paths = choosepaths({false, "/nowhere/games", "", "", "", false, ""});
    hiscorefile(g, 0);
    // A best score is set so that the write below would have something to store.
    g.player.hscore = 99;
    readsettings(g);
    hiscorefile(g, 1);
    files::changedir(here);
    // No settings file was read, so timerhz keeps its initial 0.
    EXPECT_EQ(g.timerhz, 0);
    EXPECT_TRUE(fs::is_empty(t.path()));
}

// The working folder is an empty temporary one, so loadsounds can find the files only through the
// absolute paths.sounds.
TEST(InstalledMode, SoundsComeFromTheSoundFolderWhateverTheWorkingFolder) {
    TempDir t;
    const std::string here = files::cwd();
    ASSERT_TRUE(files::changedir(t.path()));
    HeadlessPlatform pf;
    Game g(pf);
    g.paths = choosepaths({false, "/nowhere/games", t / "home", "", "", false, ""});
    // Adjacent string literals join, so the build folder's data folder replaces the sound folder
    // that choosepaths picked.
    g.paths.sounds = VEXALOID_BINARY_DIR "/data";
    loadsounds(g);
    files::changedir(here);
    // Every sound slot must be filled; the file name is printed for any slot left null.
    for (int i = 0; i < kSfxCount; ++i) EXPECT_NE(g.snd.slot[i], nullptr) << kSfxFiles[i];
}

// A default Paths serves as the portable case. makeuserdata must report success and still leave
// the working folder empty, so no data folder gets made.
TEST(PortableMode, StoringTheRecordNeverMakesADataFolder) {
    TempDir t;
    const std::string here = files::cwd();
    ASSERT_TRUE(files::changedir(t.path()));
    Paths p;
    auto err = p.makeuserdata();
    files::changedir(here);
    EXPECT_EQ(err, std::nullopt);
    EXPECT_TRUE(fs::is_empty(t.path()));
}

// One command line: the arguments after the program name, plus the expected action, windowed
// setting and error text. windowed stays nullopt when neither mode option is given, and error is
// empty when nothing is wrong.
struct ArgsCase {
    const char* name;
    std::vector<const char*> args;
    Options::Action action;
    std::optional<bool> windowed;
    const char* error;
};

class CommandLine : public testing::TestWithParam<ArgsCase> {};

TEST_P(CommandLine, Reads) {
    const ArgsCase& c = GetParam();
    // argv[0] is the program name, so readoptions gets an argc that counts it, as main would pass.
    std::vector<const char*> argv = {"vexaloid"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const Options o = readoptions(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(o.action, c.action);
    EXPECT_EQ(o.windowed, c.windowed);
    EXPECT_EQ(o.error, c.error);
}

// The rows fix several rules. The last of --windowed and --fullscreen wins. --help wins over
// --version whatever the order. An unknown option wins over --help, yet a mode option seen before
// it is still kept. Any non-option argument, even an empty one, is an error, quoted in the text.
INSTANTIATE_TEST_SUITE_P(
    Options, CommandLine,
    testing::Values(
        ArgsCase{"None", {}, Options::play, std::nullopt, ""},
        ArgsCase{"Windowed", {"--windowed"}, Options::play, true, ""},
        ArgsCase{"Fullscreen", {"--fullscreen"}, Options::play, false, ""},
        ArgsCase{"LastModeCounts", {"--fullscreen", "--windowed"}, Options::play, true, ""},
        ArgsCase{"Help", {"--help"}, Options::help, std::nullopt, ""},
        ArgsCase{"ShortHelp", {"-h"}, Options::help, std::nullopt, ""},
        ArgsCase{"Version", {"--version"}, Options::version, std::nullopt, ""},
        ArgsCase{"HelpWinsOverVersion", {"--version", "--help"}, Options::help, std::nullopt, ""},
        ArgsCase{"UnknownOption",
                 {"--windowed", "--fast"},
                 Options::bad,
                 true,
                 "unknown option '--fast'"},
        ArgsCase{"UnknownBeatsHelp",
                 {"--help", "-x"},
                 Options::bad,
                 std::nullopt,
                 "unknown option '-x'"},
        ArgsCase{
            "Argument", {"level2"}, Options::bad, std::nullopt, "unexpected argument 'level2'"},
        ArgsCase{"Empty", {""}, Options::bad, std::nullopt, "unexpected argument ''"}),
    [](const auto& info) { return std::string(info.param.name); });

// The version line must be "vexaloid" followed by three dot-separated numbers. rfind at position 0
// returns 0 only when usage starts with "usage: vexaloid", and each option must appear somewhere
// in the usage text.
TEST(CommandLine, VersionAndUsage) {
    EXPECT_TRUE(std::regex_match(versionline(), std::regex("vexaloid [0-9]+\\.[0-9]+\\.[0-9]+")))
        << versionline();
    EXPECT_EQ(usage().rfind("usage: vexaloid", 0), 0u);
    for (const char* opt : {"--windowed", "--fullscreen", "--help", "--version"})
        EXPECT_NE(usage().find(opt), std::string::npos) << opt;
}

}  // namespace
}  // namespace vx::test
