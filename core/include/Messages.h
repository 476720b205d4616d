#pragma once

// Every sentence the program says to its user. Message texts are hiragana
// sentences that end with "。".

#include "FileStep.h"

#include <string>
#include <string_view>
#include <vector>

namespace kobunote::messages {

constexpr std::u16string_view kSaved = u"ほぞんしました。";
constexpr std::u16string_view kSavedAndEnding = u"ほぞんしておわります。";
constexpr std::u16string_view kNotSaved = u"ほぞんできませんでした。";
constexpr std::u16string_view kNotRead = u"メモをよみこめませんでした。";
constexpr std::u16string_view kEndWithoutSaving = u"ほぞんせずにおわりますか。";

// The buttons of a question; いいえ is the default.
constexpr std::u16string_view kYes = u"はい";
constexpr std::u16string_view kNo = u"いいえ";

// The second line of a save's message when the version the save replaced
// was kept: names the copy (a file name beside the memo).
std::u16string keptCopy(std::u16string_view copyName);

// Shown at start, before the window, for memos an earlier end had to put
// elsewhere: this sentence, then each rescue file's path on a line of its own.
constexpr std::u16string_view kRescuedBefore = u"まえにおわったとき ほぞんできなかったメモを のこしてあります。";
// The whole notice: kRescuedBefore and the paths, then how to put a memo
// back (into memoFolder, renamed to memoName: where the memo is read from;
// left out when memoFolder is not known), and how to reach a folder that a
// file window hides (%LOCALAPPDATA%, ~/.local/state).
std::u16string rescuedNotice(const std::vector<std::u16string> &rescuedPaths, std::u16string_view memoFolder,
                             std::u16string_view memoName);

// Shown at start, once, when the memo box opens with what it held when the
// program last ended without saving it.
constexpr std::u16string_view kJournalRestored = u"まえに ほぞんされずにおわったメモを もどしました。";

// Every line the program writes to standard error begins with it.
constexpr std::string_view kLogPrefix = "kobunote: ";

// For standard error at a system end, where no box may be shown.
constexpr std::u16string_view kLogNotSaved = u"メモをほぞんできませんでした。";
constexpr std::u16string_view kLogRescued = u"メモはここにのこしました。";
constexpr std::u16string_view kLogNotRescued = u"メモをのこせませんでした。メモはつぎのとおりです。";
// Around the memo itself, whose every line then starts with kLogMemoLine.
constexpr std::u16string_view kLogMemoBegins = u"ここからがメモです。";
constexpr std::u16string_view kLogMemoEnds = u"メモはここまでです。";
constexpr std::u16string_view kLogMemoLine = u"| ";
// When no running copy could be asked whether it has the memo open.
constexpr std::u16string_view kLogNoClaim = u"おなじメモのまどがほかにひらいていないか たしかめられませんでした。";
// For standard error when the journal cannot be written, followed on the
// same line by where and why.
constexpr std::u16string_view kLogJournalNotKept = u"かきかけのメモを とっておけませんでした。";

// What failed, in words a user understands.
std::u16string_view stepInWords(FileStep step);

} // namespace kobunote::messages
