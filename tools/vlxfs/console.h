// The standard streams of vlxfs, as each target's terminal_*.cpp prepares them.
#ifndef VLXFS_CONSOLE_H
#define VLXFS_CONSOLE_H

namespace vlxfs {

// Makes standard output carry bytes unchanged (cat writes files as they are; on
// Windows the C runtime would otherwise turn each '\n' into "\r\n").
void PrepareStandardOutput();

} // namespace vlxfs

#endif
