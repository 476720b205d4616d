/*
 * Builds the sentences shown to the user about kept copies, rescued memos and failed file steps.
 * The functions hold no state and put names and paths in exactly as they come, so callers must
 * make control characters visible first.
 */
#include "Messages.h"

namespace kobunote::messages {

std::u16string keptCopy(std::u16string_view copyName)
{
    return u"まえのメモは " + std::u16string(copyName) + u" にのこしました。";
}

std::u16string rescuedNotice(const std::vector<std::u16string> &rescuedPaths, std::u16string_view memoFolder,
                             std::u16string_view memoName)
{
    std::u16string text(kRescuedBefore);
    text += u"\n";
    for (const std::u16string &path : rescuedPaths) {
        text += u"\n";
        text += path;
    }
    // Without a folder there is nowhere to tell the user to move the file, so these instructions
    // are left out. The name appears twice: as the new name for the rescued file, and as the file
    // there to be renamed first.
    if (!memoFolder.empty()) {
        const std::u16string name(memoName);
        text += u"\n\nもとにもどすには、ファイルを つぎのフォルダにうつして、なまえを " + name +
                u" にかえてください。そこにある " + name + u" は、さきに べつのなまえにしておいてください。\n";
        text += memoFolder;
    }
    text += u"\n\nフォルダがみえないときは、フォルダのがめんの アドレスらんに ばしょを いれると ひらけます。";
    return text;
}

// The views point at string literals and so stay valid for the whole run. A value outside the
// listed steps gives an empty text, which ErrorReport::details skips.
std::u16string_view stepInWords(FileStep step)
{
    switch (step) {
    case FileStep::FindFolder: return u"プログラムのフォルダがわかりませんでした。";
    case FileStep::MakeDataFolder: return u"メモをおくフォルダをつくれませんでした。";
    case FileStep::Inspect: return u"メモのファイルをしらべられませんでした。";
    case FileStep::Open: return u"メモのファイルをひらけませんでした。";
    case FileStep::ReadOnly: return u"メモのファイルは よみとりせんようです。";
    case FileStep::Read: return u"メモのファイルをよめませんでした。";
    case FileStep::Convert: return u"もじをへんかんできませんでした。";
    case FileStep::CreateTemporary: return u"かきこみようのファイルをつくれませんでした。";
    case FileStep::Write: return u"メモのファイルにかきこめませんでした。";
    case FileStep::Sync: return u"メモをディスクにかきだせませんでした。";
    case FileStep::Rename: return u"あたらしいメモをおけませんでした。";
    case FileStep::NotOrdinary: return u"メモのばしょにあるのは ふつうのファイルではありません。";
    case FileStep::KeepCopy: return u"まえのメモのひかえをのこせませんでした。";
    case FileStep::NoHomeFolder: return u"ホームフォルダがわかりませんでした。";
    case FileStep::PrivateFolder: return u"メモをのこすフォルダをつくれませんでした。";
    case FileStep::TooLarge: return u"メモがおおきすぎて ひらけません。";
    }
    return u"";
}

} // namespace kobunote::messages
