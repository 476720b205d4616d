#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace kobunote {

// What a memo box can undo and redo: its edits in order, typing and deleting
// merged into one step while they go on from the step before, and the step
// at which the text is as it was put in, so that undoing back to it leaves
// the box unmodified. Text is the box's own string (QString,
// std::u16string), positions its size type.
template <class Text>
class EditHistory {
public:
    using Position = decltype(std::declval<const Text &>().size());
    enum class Kind { Typing, DeletingBack, DeletingForward, Other };
    // At position, removed taken out and inserted put in; the cursor and
    // the anchor as they were before.
    struct Step {
        Position position;
        Text removed;
        Text inserted;
        Position positionBefore;
        Position anchorBefore;
        Kind kind;
    };

    // An edit made. What was undone is gone once another edit is made.
    void record(Step step)
    {
        if (!mergedIntoLast(step)) {
            m_steps.resize(m_done);
            if (m_cleanAt != kNoClean && m_cleanAt > m_done)
                m_cleanAt = kNoClean;
            m_steps.push_back(std::move(step));
            ++m_done;
        }
        m_mergeOpen = m_steps[m_done - 1].kind != Kind::Other;
    }
    // The step to take back, counted as undone; null when there is none.
    const Step *undo()
    {
        m_mergeOpen = false;
        return m_done > 0 ? &m_steps[--m_done] : nullptr;
    }
    // The step to make again, counted as redone; null when there is none.
    const Step *redo()
    {
        m_mergeOpen = false;
        return m_done < m_steps.size() ? &m_steps[m_done++] : nullptr;
    }
    bool canUndo() const { return m_done > 0; }
    bool canRedo() const { return m_done < m_steps.size(); }
    bool isModified() const { return m_done != m_cleanAt; }
    // Whether the text as it is now counts as changed: false makes it the
    // text undoing comes back to unmodified.
    void setModified(bool modified) { m_cleanAt = modified ? kNoClean : m_done; }
    // The next edit is a step of its own (the cursor was moved, say).
    void endMerging() { m_mergeOpen = false; }
    // Nothing to undo or redo; modified or not as before.
    void forget()
    {
        m_cleanAt = isModified() ? kNoClean : 0;
        m_steps.clear();
        m_done = 0;
        m_mergeOpen = false;
    }
    // A text put in afresh: nothing to undo, unmodified.
    void clear()
    {
        m_steps.clear();
        m_done = 0;
        m_cleanAt = 0;
        m_mergeOpen = false;
    }

private:
    static constexpr std::size_t kNoClean = std::size_t(-1);

    // Typing goes on at the end of what was typed, deleting back at the
    // start of what was deleted, deleting forward where it was; a line
    // break, a step undone or the text as put in ends a step.
    bool mergedIntoLast(const Step &step)
    {
        if (!m_mergeOpen || m_done != m_steps.size() || m_done == 0 || m_cleanAt == m_done)
            return false;
        Step &last = m_steps.back();
        if (step.kind != last.kind)
            return false;
        switch (step.kind) {
        case Kind::Typing:
            if (step.removed.size() != 0 || last.removed.size() != 0 ||
                last.position + last.inserted.size() != step.position ||
                std::find(step.inserted.begin(), step.inserted.end(), u'\n') != step.inserted.end())
                return false;
            last.inserted += step.inserted;
            return true;
        case Kind::DeletingBack:
            if (step.inserted.size() != 0 || last.position != step.position + step.removed.size())
                return false;
            last.removed.insert(0, step.removed);
            last.position = step.position;
            return true;
        case Kind::DeletingForward:
            if (step.inserted.size() != 0 || last.position != step.position)
                return false;
            last.removed += step.removed;
            return true;
        case Kind::Other:
            return false;
        }
        return false;
    }

    std::vector<Step> m_steps;
    // Steps made and not undone.
    std::size_t m_done = 0;
    // The count of steps done at which the text is as put in; none once
    // that can no longer be reached.
    std::size_t m_cleanAt = 0;
    bool m_mergeOpen = false;
};

} // namespace kobunote
