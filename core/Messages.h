#pragma once

// Every sentence the program says to its user. Message texts are hiragana
// sentences that end with "。".

#include "FileStep.h"

#include <string_view>

namespace kobunote::messages {

constexpr std::u16string_view kSaved = u"ほぞんしました。";
constexpr std::u16string_view kSavedAndEnding = u"ほぞんしておわります。";
constexpr std::u16string_view kNotSaved = u"ほぞんできませんでした。";
constexpr std::u16string_view kNotRead = u"メモをよみこめませんでした。";
constexpr std::u16string_view kEndWithoutSaving = u"ほぞんせずにおわりますか。";

// The buttons of a question; いいえ is the default.
constexpr std::u16string_view kYes = u"はい";
constexpr std::u16string_view kNo = u"いいえ";

// What failed, in words a user understands.
std::u16string_view stepInWords(FileStep step);

} // namespace kobunote::messages
