/*
 * Records drawing operations for DrawLayer and builds the built-in font image. Each add method
 * copies the current state into a new operation and appends it to the list, so later state changes
 * leave recorded operations as they were. Text goes into one shared buffer that operations index
 * by offset and length, read back through text(op).
 */
#include "platform/draw.h"

#include <algorithm>

namespace vx {

void DrawLayer::setalpha(float a) {
    st_.alpha = std::clamp(a, 0.0f, 1.0f);
}

void DrawLayer::setclscolor(int r, int g, int b) {
    clr_ = clampbyte(r);
    clg_ = clampbyte(g);
    clb_ = clampbyte(b);
}

void DrawLayer::addcls() {
    // A clear hides everything before it; drop those operations.
    clearops();
    // The text buffer was emptied too, so text offsets start again from zero after a clear.
    DrawOp op;
    op.kind = OpKind::cls;
    op.st = st_;
    op.cr = clr_, op.cg = clg_, op.cb = clb_;
    ops_.push_back(op);
}

void DrawLayer::addimage(const Image& img, float x, float y, int frame) {
    DrawOp op;
    op.kind = OpKind::image;
    op.st = st_;
    // Only the image's address is kept: the image must outlive the operation until the layer is
    // rendered or cleared.
    op.img = &img;
    op.frame = frame;
    op.x = x, op.y = y;
    ops_.push_back(op);
}

void DrawLayer::addplot(int x, int y) {
    DrawOp op;
    op.kind = OpKind::plot;
    op.st = st_;
    op.x = static_cast<float>(x), op.y = static_cast<float>(y);
    op.w = 1, op.h = 1;
    ops_.push_back(op);
}

void DrawLayer::addrect(float x, float y, float w, float h) {
    DrawOp op;
    op.kind = OpKind::rect;
    op.st = st_;
    op.x = x, op.y = y, op.w = w, op.h = h;
    ops_.push_back(op);
}

void DrawLayer::addtext(std::string_view text, float x, float y) {
    DrawOp op;
    op.kind = OpKind::text;
    op.st = st_;
    op.x = x, op.y = y;
    // Offsets are taken before the append, so each operation names only its own bytes even when
    // the buffer grows.
    op.textpos = static_cast<uint32_t>(textbuf_.size());
    op.textlen = static_cast<uint32_t>(text.size());
    textbuf_.append(text);
    ops_.push_back(op);
}

const Image& fontimage() {
    // Built once, on first use, and shared by every caller; each row byte is read from the high
    // bit, so bit 0x80 is column 0.
    static const Image font = [] {
        Image img = makeimage(8, 16, 96, false);
        for (int c = 0; c < 96; ++c) {
            uint32_t* f = img.frame(c);
            for (int v = 0; v < 16; ++v)
                for (int u = 0; u < 8; ++u)
                    if (kFont8x16[c][v] & (0x80 >> u)) f[v * 8 + u] = rgba(255, 255, 255, 255);
        }
        img.version = nextversion();
        return img;
    }();
    return font;
}

}  // namespace vx
