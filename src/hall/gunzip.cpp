#include "hall/gunzip.h"

#include <new>

namespace hall {

Gunzip::Gunzip(size_t bound) : bound_(bound) {
    // 16 + the largest window: gzip's header and trailer, nothing else.
    if (inflateInit2(&z_, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
}

Gunzip::~Gunzip() {
    inflateEnd(&z_);
}

void Gunzip::fail(Fault f, std::string why) {
    fault_ = f;
    why_ = std::move(why);
}

void Gunzip::feed(const char* data, size_t len, std::string& out) {
    while (len > 0 && fault_ == Fault::none) {
        // zlib counts in 32 bits; the body comes in far smaller pieces anyway.
        const uInt piece = len > (1u << 30) ? (1u << 30) : static_cast<uInt>(len);
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        z_.avail_in = piece;
        data += piece;
        len -= piece;
        // Until this piece is taken and nothing is left waiting in zlib (a
        // full buffer may leave more behind).
        for (;;) {
            if (ended_) {
                // Members may follow one another (gzip -c a b); anything else
                // after a member is refused by the next header's check.
                if (z_.avail_in == 0) break;
                inflateReset(&z_);
                ended_ = false;
            }
            char buf[16384];
            z_.next_out = reinterpret_cast<Bytef*>(buf);
            z_.avail_out = sizeof buf;
            const int r = inflate(&z_, Z_NO_FLUSH);
            const size_t got = sizeof buf - z_.avail_out;
            if (got > bound_ - inflated_)
                return fail(Fault::toolarge, "the gzipped replay inflates past " +
                                                 std::to_string(bound_ >> 20) + " MiB");
            inflated_ += got;
            out.append(buf, got);
            if (r == Z_STREAM_END) {
                ended_ = true;
                continue;
            }
            if (r != Z_OK && r != Z_BUF_ERROR)
                return fail(Fault::broken, std::string("the gzip stream is broken: ") +
                                               (z_.msg ? z_.msg : "bad data"));
            if (z_.avail_out != 0) break;  // all taken, nothing waiting
        }
    }
}

bool Gunzip::finish() {
    if (fault_ == Fault::none && !ended_)
        fail(Fault::broken, "the gzip stream is cut short (it has no end)");
    return fault_ == Fault::none;
}

}  // namespace hall
