/*
 * Checks JSON syntax in a single pass without building values or recursing. Checker moves one
 * cursor forward over the text: its parsing helpers consume what they recognise and return false
 * at the first violation, which fails the whole check. value() drives the others and tracks open
 * brackets on its own stack. Duplicate names and invalid UTF-8 aren't looked for.
 */
#include "core/json_check.h"

#include <vector>

namespace zel {

namespace {

// Good for one pass over one text: the cursor isn't rewound, and after a failure its position
// means nothing.
class Checker {
  public:
    explicit Checker(std::string_view t) : t_(t) {}

    bool object() {
        blanks();
        if (!peek('{')) return false;
        if (!value()) return false;
        blanks();
        // Anything but blanks after the closing brace fails, so two objects in a row are rejected.
        return p_ == t_.size();
    }

  private:
    bool peek(char c) const { return p_ < t_.size() && t_[p_] == c; }

    void blanks() {
        while (p_ < t_.size() &&
               (t_[p_] == ' ' || t_[p_] == '\t' || t_[p_] == '\r' || t_[p_] == '\n'))
            ++p_;
    }

    bool literal(std::string_view word) {
        if (t_.substr(p_, word.size()) != word) return false;
        p_ += word.size();
        return true;
    }

    static bool hex(char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }

    bool string() {
        ++p_; // the opening quote
        while (p_ < t_.size()) {
            // Unsigned, so UTF-8 bytes from 0x80 up aren't taken for control characters below
            // 0x20.
            const auto c = static_cast<unsigned char>(t_[p_]);
            if (c == '"') {
                ++p_;
                return true;
            }
            if (c < 0x20) return false;
            if (c == '\\') {
                if (++p_ >= t_.size()) return false;
                const char e = t_[p_];
                if (e == 'u') {
                    for (int i = 1; i <= 4; ++i)
                        if (p_ + i >= t_.size() || !hex(t_[p_ + i])) return false;
                    // Stops on the last hex digit; the increment at the end of the loop then
                    // passes it, as it does a one-letter escape.
                    p_ += 4;
                } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
                    return false;
                }
            }
            ++p_;
        }
        return false;
    }

    bool digits() {
        const std::size_t start = p_;
        while (p_ < t_.size() && t_[p_] >= '0' && t_[p_] <= '9')
            ++p_;
        return p_ > start;
    }

    bool number() {
        if (peek('-')) ++p_;
        // A leading 0 stands alone: in 01 the 1 is left over, and value() rejects it because no
        // separator or closer comes next.
        if (peek('0'))
            ++p_;
        else if (!digits())
            return false;
        if (peek('.')) {
            ++p_;
            if (!digits()) return false;
        }
        if (peek('e') || peek('E')) {
            ++p_;
            if (peek('+') || peek('-')) ++p_;
            if (!digits()) return false;
        }
        return true;
    }

    bool scalar() {
        if (peek('"')) return string();
        if (peek('t')) return literal("true");
        if (peek('f')) return literal("false");
        if (peek('n')) return literal("null");
        return number();
    }

    // Objects and arrays with an explicit stack, so no input can exhaust the
    // call stack.
    bool value() {
        std::vector<char> open; // '{' or '['
        for (;;) {
            blanks();
            if (p_ >= t_.size()) return false;
            // A value.
            if (peek('{') || peek('[')) {
                const char c = t_[p_++];
                // Checked before the push, so 512 levels pass and the 513th fails.
                if (open.size() >= kJsonCheckMaxDepth) return false;
                open.push_back(c);
                blanks();
                // An empty container is already a finished value. After a comma a closer isn't
                // accepted in place of a value, so [1,] fails.
                if (peek(c == '{' ? '}' : ']')) {
                    ++p_;
                    open.pop_back();
                } else if (c == '{') {
                    if (!key()) return false;
                    continue;
                } else {
                    continue;
                }
            } else if (!scalar()) {
                return false;
            }
            // After a value: a separator or the end of containers.
            for (;;) {
                // The outermost value is complete; what follows it is left for object() to judge.
                if (open.empty()) return true;
                blanks();
                if (peek(',')) {
                    ++p_;
                    // In an object the comma must lead to another name, so {"a":1,} fails here.
                    if (open.back() == '{' && !key()) return false;
                    break; // the next value
                }
                if (peek(open.back() == '{' ? '}' : ']')) {
                    ++p_;
                    open.pop_back();
                    continue;
                }
                return false;
            }
        }
    }

    // A member's name and its colon.
    bool key() {
        blanks();
        if (!peek('"') || !string()) return false;
        blanks();
        if (!peek(':')) return false;
        ++p_;
        return true;
    }

    std::string_view t_;
    std::size_t p_ = 0;
};

} // namespace

bool jsonIsObject(std::string_view text) {
    return Checker(text).object();
}

} // namespace zel
