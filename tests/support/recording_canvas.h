#pragma once
// A canvas that records what an item draws on it, for the tests of the child list:
// the icons with their places; a text is 7 pixels a byte wide.

#include <ostream>
#include <vector>

#include "Source/Ledra/repository/items/item_canvas.h"

namespace qor_test {

class RecordingCanvas : public ItemCanvas {
public:
    static constexpr int byteWidth = 7;

    struct Icon {
        int left;
        int top;
        ItemIcon icon;
        bool operator==(const Icon&) const = default;
        friend std::ostream& operator<<(std::ostream& out, const Icon& i)
        {
            return out << "(" << i.left << ", " << i.top << ") icon " << static_cast<int>(i.icon);
        }
    };

    int textWidth(const qor::STRING& text) override { return byteWidth * text.getLength(); }
    void drawIcon(int left, int top, ItemIcon icon) override { drawn.push_back({left, top, icon}); }

    std::vector<Icon> drawn;
};

} // namespace qor_test
