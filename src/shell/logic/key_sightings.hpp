#pragma once
// Which key events the web view has had, to find a key it swallowed.
//
// The web view handles keys in two passes: it sends each key to the page, and when the page leaves it
// alone, hands the same event back to the window, marked so that the view lets it pass to its parents
// the second time. When the window is hidden before a key comes back (Esc or the hot-key hides it
// while the page still has a key), GTK drops the returning key and the mark stays: the next key the
// view gets passes to its parents without ever reaching the page. A key that reaches the view's
// parent after the view had it only once is that key.

#include <cstddef>
#include <cstdint>
#include <deque>

namespace korvane::shell {

struct KeyEventId {
    bool press = true;  // else a release
    std::uint32_t time = 0;
    std::uint16_t keycode = 0;
    std::uint32_t keyval = 0;
    std::uint32_t state = 0;

    friend bool operator==(const KeyEventId&, const KeyEventId&) = default;
};

class KeySightings {
public:
    // The view is about to handle `key` (the first time, or when it comes back).
    void seen_by_view(const KeyEventId& key);
    // `key` passed from the view to its parent: true when the view had it only once, so the page
    // never saw it.
    bool passed_without_the_page(const KeyEventId& key) const;

private:
    struct Sighting {
        KeyEventId key;
        int times = 0;
    };
    // The page may hold several keys at once; a key it handled never comes back, so old ones go.
    static constexpr std::size_t remembered = 32;
    std::deque<Sighting> recent_;
};

}  // namespace korvane::shell
