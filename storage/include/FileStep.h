#pragma once

namespace kobunote {

// The step of a file operation that failed, so that a user can be told what
// went wrong in words of their own rather than a system call's name.
enum class FileStep {
    FindFolder,      // the folder that holds the program
    MakeDataFolder,  // making the user's own folder for the memo of an installed program
    Inspect,         // looking at what lies at the memo's path
    Open,            // opening the memo, or finding it may not be replaced
    ReadOnly,        // the memo is marked read-only, and so kept as it is
    Read,
    Convert,         // between the memo's text and its bytes
    CreateTemporary, // the file the new memo is written to first
    Write,
    Sync,            // making the written memo durable
    Rename,          // putting the new memo in the old one's place
    NotOrdinary,     // the memo's path is a device, a FIFO or a socket
    KeepCopy,        // keeping the other version of the memo beside it
    NoHomeFolder,    // the user's home folder is not known (HOME is not set)
    PrivateFolder,   // a folder of the user's own for rescued memos
    TooLarge,        // the memo file is larger than the memo box holds
};

} // namespace kobunote
