#pragma once

#include "FormDesign.h"
#include "MemoView.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// A window that remembers what it was told to do, for the rules' tests.
class RecordingView : public kobunote::MemoView {
public:
    std::u16string memo;
    // What an input method still holds in its pre-edit: memoText() takes it
    // into the memo, copyCommittedText() leaves it.
    std::u16string preedit;
    std::vector<std::u16string> told;
    std::vector<kobunote::ErrorReport> errors;
    std::vector<std::u16string> asked;
    bool answer = false;
    std::u16string flag{kobunote::design::kExpandedFlag};
    int clientHeightTwips = kobunote::design::kExpandedClientHeightTwips;
    int ends = 0;
    int raised = 0;

    // Reading and writing happen while busy, boxes never do.
    int busy = 0;
    bool memoMovedWhileIdle = false;
    bool boxWhileBusy = false;

    // The journal's timer: the time it was started with, while it runs.
    std::optional<int> timerMilliseconds;
    // Called as the box's text is set, as a toolkit reports its own change.
    std::function<void()> onChange;
    // In the order they came: what was said and when the memo was put in.
    std::vector<std::u16string> calls;

    std::u16string memoText() override
    {
        memoMovedWhileIdle |= busy == 0;
        memo += preedit;
        preedit.clear();
        return memo;
    }
    void setMemoText(std::u16string_view text) override
    {
        memoMovedWhileIdle |= busy == 0;
        memo = text;
        calls.emplace_back(u"setMemoText");
        if (onChange)
            onChange();
    }
    TextCopy copyCommittedText() override { return [copy = memo] { return copy; }; }
    void startJournalTimer(int milliseconds) override { timerMilliseconds = milliseconds; }
    void stopJournalTimer() override { timerMilliseconds.reset(); }
    void setBusy(bool on) override { busy += on ? 1 : -1; }
    void tell(std::u16string_view message) override
    {
        boxWhileBusy |= busy > 0;
        told.emplace_back(message);
        calls.emplace_back(u"tell");
    }
    void showError(const kobunote::ErrorReport &report) override
    {
        boxWhileBusy |= busy > 0;
        errors.push_back(report);
    }
    bool ask(std::u16string_view question) override
    {
        boxWhileBusy |= busy > 0;
        asked.emplace_back(question);
        return answer;
    }
    std::u16string rollUpFlag() override { return flag; }
    void setRollUp(int heightTwips, std::u16string_view newFlag) override
    {
        clientHeightTwips = heightTwips;
        flag = newFlag;
    }
    void bringToFront() override { ++raised; }
    void end() override { ++ends; }
};
