#include "qor/word_index.h"

namespace qor {

void unitePositions(Positions& target, const Positions& other)
{
    if (other.size() == 0)
        return;
    if (target.size() == 0) {
        target = other;
        return;
    }
    Positions united;
    united.setCapacity(target.size() + other.size(), true);
    detail::walkSorted(
        target.size(), other.size(), [&](uint32_t i, uint32_t j) { return target[i].compare(other[j]); },
        [&](uint32_t i, uint32_t j) { united.elementAt(united.size()) = i < target.size() ? target[i] : other[j]; });
    target.adoptStorage(united);
}

void writeIndexStatistics(std::ostream& stream, const StatistikData& data)
{
    for (uint32_t i = 0; i < data.size(); ++i) {
        const StatistikEntry& entry = data[i];
        stream.write(entry.word.getText(), entry.word.getLength());
        stream << '\t' << entry.count << '\n';
    }
}

} // namespace qor
