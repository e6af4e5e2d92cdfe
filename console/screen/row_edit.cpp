#include "console/screen/row_edit.hpp"

#include <cstring>

#include "console/pc/cp437.hpp"
#include "console/terminfo/rendition.hpp"
#include "console/terminfo/terminfo.hpp"

namespace vz::view {
namespace {

using model::kColumns;

long text_length(const char* s) {
    return s != nullptr ? static_cast<long>(std::strlen(s)) : 0;
}

// The bytes of a column move to x from column `from` of the same row.
long move_cost(const term::Terminal& t, int from, int x) {
    if (from == x) return 0;
    if (x == 0) return text_length(t.cr);
    if (t.hpa != nullptr) return text_length(terminfo::param(t.hpa, x));
    return 1 + text_length(t.cuf != nullptr ? terminfo::param(t.cuf, x) : nullptr);
}

// The bytes that write cells [a, b] of `want`, starting in `rendition`.
long cells_cost(const term::Terminal& t, const model::Cell* want, int a, int b, int rendition) {
    long n = 0;
    for (int x = a; x <= b; ++x) {
        if (want[x].attr != rendition) {
            char seq[128];
            n += static_cast<long>(attr_change(rendition, want[x].attr, t.colors, seq, sizeof seq));
            rendition = want[x].attr;
        }
        char enc[4];
        n += t.utf8 ? static_cast<long>(utf8_encode(cp437_glyph(want[x].ch), enc)) : 1;
    }
    return n;
}

// The bytes of deleting or inserting count cells.
long shift_bytes(const char* one, const char* many, int count) {
    if (count == 1 && one != nullptr) return text_length(one);
    if (many != nullptr) return text_length(terminfo::param(many, count));
    return text_length(one) * count;
}

}  // namespace

void differing(const SentCell* sent, const model::Cell* want, int writable, int& first, int& last) {
    first = last = -1;
    for (int x = 0; x < writable; ++x)
        if (!same(sent[x], want[x])) {
            if (first < 0) first = x;
            last = x;
        }
}

void apply_edit(const RowEdit& e, const SentCell* sent, SentCell* out, int writable, int columns) {
    const SentCell fill{' ', static_cast<std::int16_t>(e.fill)};
    std::memcpy(out, sent, sizeof(SentCell) * kColumns);
    switch (e.op) {
        case EditOp::none: break;
        case EditOp::remove:
            for (int x = e.at; x < writable; ++x) {
                const int from = x + e.count;
                out[x] = from < writable ? sent[from] : (from < columns ? SentCell{} : fill);
            }
            break;
        case EditOp::insert:
            for (int x = writable - 1; x >= e.at + e.count; --x) out[x] = sent[x - e.count];
            for (int x = e.at; x < e.at + e.count && x < writable; ++x) out[x] = fill;
            break;
        case EditOp::erase:
            for (int x = e.at; x < writable; ++x) out[x] = fill;
            break;
    }
}

RowEdit choose_edit(const term::Terminal& t, const Row& row, int first, int last) {
    const int ww = row.writable;
    const long to_first = move_cost(t, row.cursor_col, first);
    RowEdit best;
    best.cost = to_first + cells_cost(t, row.want, first, last, row.rendition);
    // The blanks a delete, insert or erase brings in take the current
    // background where the terminal erases in it, and are then those of the
    // row's end if that is in the current attribute; elsewhere not known.
    const int fill = t.erase_in_background ? row.rendition : kUnknown;
    // Inserting pushes the row's last cells off its end: only where the
    // terminal's row is the view's, each cell of it written.
    const bool can_insert = ww == t.columns && (t.ich != nullptr || t.ich1 != nullptr);
    const bool can_remove = t.dch != nullptr || t.dch1 != nullptr;
    auto consider = [&](EditOp op, int count, long op_bytes) {
        RowEdit e{op, first, count, fill, 0};
        SentCell after[kColumns];
        apply_edit(e, row.sent, after, ww, t.columns);
        int f = -1, l = -1;
        differing(after, row.want, ww, f, l);
        e.cost =
            to_first + op_bytes +
            (f < 0 ? 0 : move_cost(t, first, f) + cells_cost(t, row.want, f, l, row.rendition));
        if (e.cost < best.cost) best = e;
    };
    // Only moves that bring the right cell to the first place, or the first
    // cell shown to its new place, can pay.
    for (int k = 1; first + k < ww; ++k) {
        if (can_remove && same(row.sent[first + k], row.want[first]))
            consider(EditOp::remove, k, shift_bytes(t.dch1, t.dch, k));
        if (can_insert && same(row.sent[first], row.want[first + k]))
            consider(EditOp::insert, k, shift_bytes(t.ich1, t.ich, k));
    }
    // Erasing to the end of the line: where the rest of the row is to be
    // blanks in the current attribute, and the terminal's row ends with it.
    if (t.el != nullptr && fill != kUnknown && (ww == t.columns || fill == row.clear_attr)) {
        bool blanks = true;
        for (int x = first; x < ww && blanks; ++x)
            blanks = row.want[x].ch == ' ' && row.want[x].attr == fill;
        if (blanks) consider(EditOp::erase, 0, text_length(t.el));
    }
    return best;
}

void send_edit(const term::Terminal& t, const RowEdit& e) {
    const char* one = e.op == EditOp::remove ? t.dch1 : t.ich1;
    const char* many = e.op == EditOp::remove ? t.dch : t.ich;
    if (e.op == EditOp::erase) {
        term::write_str(t.el);
    } else if (e.count == 1 && one != nullptr) {
        term::write_str(one);
    } else if (many != nullptr) {
        term::write_str(terminfo::param(many, e.count));
    } else {
        for (int i = 0; i < e.count; ++i) term::write_str(one);
    }
}

}  // namespace vz::view
