# The sound set as the game lists it, read from the rows of
# src/audio/soundset.h (E(slot, stem) for an effect, T(track, stem) for a music
# track, one a line): SOUND_EFFECTS and SOUND_TRACKS hold the file stems in the
# rows' order, SOUND_TRACK_NAMES the tracks' numbers' names beside them, and
# SOUND_FILES every stem. An edit of the list configures the build again.
set(SOUNDSET_HEADER ${CMAKE_SOURCE_DIR}/src/audio/soundset.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${SOUNDSET_HEADER})
# (Read whole and matched from a line's start: as lines, the rows' trailing
# backslashes would escape CMake's list separators.)
set(SOUNDSET_ROW "\n *([ET])\\( *([A-Za-z_][A-Za-z0-9_]*) *, *([A-Za-z0-9_]+) *\\)")
file(READ ${SOUNDSET_HEADER} SOUNDSET_TEXT)
string(REGEX MATCHALL "${SOUNDSET_ROW}" SOUNDSET_ROWS "${SOUNDSET_TEXT}")
set(SOUND_EFFECTS)
set(SOUND_TRACKS)
set(SOUND_TRACK_NAMES)
foreach(row IN LISTS SOUNDSET_ROWS)
  string(REGEX MATCH "${SOUNDSET_ROW}" _ "${row}")
  if(CMAKE_MATCH_1 STREQUAL "E")
    list(APPEND SOUND_EFFECTS ${CMAKE_MATCH_3})
  else()
    list(APPEND SOUND_TRACKS ${CMAKE_MATCH_3})
    list(APPEND SOUND_TRACK_NAMES ${CMAKE_MATCH_2})
  endif()
endforeach()
if(NOT SOUND_EFFECTS OR NOT SOUND_TRACKS)
  message(FATAL_ERROR "${SOUNDSET_HEADER} lists no effects or no music tracks")
endif()
list(LENGTH SOUND_EFFECTS effects)
list(LENGTH SOUND_TRACKS tracks)
message(STATUS "The sound set: ${effects} effects, ${tracks} music tracks")
set(SOUND_FILES ${SOUND_EFFECTS} ${SOUND_TRACKS})

# OUTPUT: the sound set as a script for the page's worker, which asks the
# synthesiser for the files in the order the page needs them.
function(write_soundset_js output)
  list(TRANSFORM SOUND_EFFECTS REPLACE "(.+)" "'\\1'" OUTPUT_VARIABLE effects)
  list(JOIN effects ", " effects)
  set(tracks)
  foreach(name stem IN ZIP_LISTS SOUND_TRACK_NAMES SOUND_TRACKS)
    list(APPEND tracks "${name}: '${stem}'")
  endforeach()
  list(JOIN tracks ", " tracks)
  file(CONFIGURE OUTPUT ${output} CONTENT
"// Written by the build from src/audio/soundset.h: the effects' file stems, and
// the music tracks' by number, each under its number's name.
var vxSoundSet = {effects: [${effects}], tracks: {${tracks}}};
" @ONLY)
endfunction()
