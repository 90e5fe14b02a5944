// The dialect's file and system commands: file channels, files and folders,
// whole files, line files, INI documents, other programs, platform information
// and the environment, the clock and the runtime's log. Commands and the types
// they take, nothing else; failures set the runtime error state as each command
// says.
#pragma once
#include <cstdint>

#include "runtime/values/rt_array.h"
#include "runtime/values/rt_string.h"

// --- file channels ---
// Lowest channel without a disk file (a channel holding only an image counts
// as free), -1 when all eight have one.
int FindFreeChannel();
// mode > 0 reads (through the media resolver, "mem://" names included), 0
// creates (an existing file is emptied), < 0 appends. 1 opened, 0 failed:
// channel above 7 sets error 7, any other failure error 3.
int OpenChannel(int channel, const RtString& name, int mode);
void CloseChannel(int channel);
// 1 when the read position has reached the end of the data. A channel above 7
// reports 1 and sets error 7.
int ChannelAtEnd(int channel);
int GetChannelPosition(int channel);
// origin < 0 from the end, > 0 from the current position, 0 from the start.
void SeekChannel(int channel, int offset, int origin);
// Typed reads and writes are little-endian, with no padding.
// A short memory image yields the bytes it has (the rest 0); a short disk file
// is fatal error 3.
void ReadChannelInt8(int channel, int& value);    // sign-extended
void ReadChannelInt16(int channel, int& value);   // sign-extended
void ReadChannelInt32(int channel, int& value);
void ReadChannelUInt8(int channel, int& value);
void ReadChannelUInt16(int channel, int& value);
void ReadChannelUInt32(int channel, uint32_t& value);
void ReadChannelFloat64(int channel, double& value);
void ReadChannelFloat32(int channel, double& value);  // widened
// count raw bytes; count <= 0 gives "" and reads nothing. Bytes a short image
// does not deliver stay NUL inside the text; from an image the count is capped
// at the image's size.
void ReadChannelChars(int channel, int count, RtString& out);
// Typed writes go to disk files only.
void WriteChannelInt8(int channel, int value);   // low byte
void WriteChannelInt16(int channel, int value);  // low 16 bits
void WriteChannelInt32(int channel, int value);
void WriteChannelUInt8(int channel, uint32_t value);
void WriteChannelUInt16(int channel, uint32_t value);
void WriteChannelUInt32(int channel, uint32_t value);
void WriteChannelFloat64(int channel, double value);
void WriteChannelFloat32(int channel, double value);
// The text's characters, no terminator.
void WriteChannel(int channel, const RtString& text);
// One line: LF ends it (a CR right before it is dropped), the last line needs
// no LF, at most kChannelLineLimit characters. A read at the end of the data or
// on a channel without a file is fatal error 3: callers test ChannelAtEnd first.
void ReadChannelLine(int channel, RtString& out);
void ReadChannelNumber(int channel, double& out);
void ReadChannelNumber(int channel, double* out);
void ReadChannelInt(int channel, int& out);
// The text, then "\r\n".
void WriteChannelLine(int channel, const RtString& text);
// Size of a disk file or of a live "mem://" block, not looked up in the media
// archive; error 3 and 0 when it cannot be had.
int GetFileSizeByName(const RtString& name);

// --- files and folders ---
// 1 when the file was deleted, else 0.
int DeleteFileByName(const RtString& name);
// Makes the last directory of the path; 1 on success, else 0.
int CreateDir(const RtString& name);
// 1 when the name is an existing file that is not a directory.
int FileExists(const RtString& name);
// 1 when the name is an existing directory.
int DirectoryExists(const RtString& name);
// The current directory with '/' separators, always ending in '/'.
RtString GetCurrentDir();
// 1.0 when name became the current directory, else 0.0 and error 3.
double SetCurrentDir(const RtString& name);
// Copies source (a disk file or a live "mem://" block, not looked up in the
// media archive) over target in 4096-byte blocks. Error 3 when the source does
// not open, the target cannot be made, or the copy fails part-way (the partial
// target is then deleted).
void FileCopy(const RtString& source, const RtString& target);
// Renames a file or folder (a folder only onto a name that is free or an empty
// folder); 1 on success, else 0 and error 3.
int RenameEntry(const RtString& from, const RtString& to);
// Removes an empty folder; 1 on success, else 0.
int RemoveDir(const RtString& name);
// Removes what lies at name whole: a folder with everything in it, at any depth
// (a link is removed itself, never followed). 1 when nothing is left there,
// else 0 and error 3, with what could not go left in place.
int RemoveDirTree(const RtString& name);
// Moves every entry of the folder from into the folder to; a folder both hold
// is merged the same way (links are moved, never followed). An entry of from
// whose name to holds already, which the caller takes for the older one, comes
// in beside it as "name (older).ext" ("(older 2)", ... when that is taken too),
// with a line in the log. The number of entries so renamed, or -1 and error 3
// when either folder is a link or not there, or a listing or a move failed
// (what moved stays moved).
int MoveDirEntries(const RtString& from, const RtString& to);
// 1 when name is itself a symbolic link, whatever it leads to.
int IsLinkEntry(const RtString& name);
// The absolute path, without any link, of the folder that name is or leads
// to; "" when it leads to no folder.
RtString LinkedFolder(const RtString& name);
// The absolute path of what the link at name leads to, whether anything lies
// there or not: the folder holding it with every link resolved, then its own
// last name (a chain of links followed to its end); "" when name is no link,
// or the folder that would hold what it leads to does not exist.
RtString LinkedPlace(const RtString& name);
// How the places a and b (absolute paths without links, as LinkedPlace gives
// them; the last name may hold nothing yet) stand to each other: 0 apart, 1
// one place, 2 a lies inside b, 3 b lies inside a. Where they exist the disk
// decides (device and node, so that a folder mounted twice is one place);
// where they do not, their paths.
int HowPlacesMeet(const RtString& a, const RtString& b);
// Makes the folder's entries (files made, renamed or deleted in it) durable;
// 1 on success, else 0.
int SyncFolder(const RtString& name);
// Case-insensitive (ASCII) byte comparison: below 0, 0 or above 0.
double CompareNamesNoCase(const RtString& a, const RtString& b);
// Lists the current directory into out: every directory ("." and ".."
// included), then the files matching pattern, each group sorted ignoring case.
// Returns directories * 65536 + files.
double ListFiles(const RtString& pattern, RtArray<RtString>& out);

// --- whole files ---
// The whole disk file (not looked up in the media archive) into out, its bytes as
// they are; 1 when read, else 0 with out empty. The error state is left alone:
// whether a missing file is an error is the caller's to say.
int ReadWholeFile(const RtString& name, RtString& out);
// Replaces the file's contents with text, whole or not at all: written beside
// it, synced and renamed over it, so the old file stays intact when anything
// fails (its permission bits are kept). 1 on success, else 0 and error 3.
int ReplaceWholeFile(const RtString& name, const RtString& text);

// --- names taken exactly as given ---
// For files whose name alone says whose they are: no component is looked up
// ignoring case and no link at the last name is followed, so a file of the
// player's under a name that differs only in case is never taken for one.
// With exact non-zero every file command above takes its names as given from
// now on (no component looked up ignoring case); 0 goes back to the lookup
// ignoring case. The setting before.
int SetExactNames(int exact);
// The names of the entries right in the folder at path, "." and ".." left
// out, in byte order; a link at path is not entered. The count, or -1 when
// nothing can be listed there.
int ListFolderEntries(const RtString& path, RtArray<RtString>& out);
// 1 when name (a last name) is exactly the form the replacement of a file
// named file gives its temporary file ("Game.sav.~" and 16 random letters or
// digits); a name that merely begins like one is not.
int IsTemporaryOf(const RtString& name, const RtString& file);
// 1 when anything lies at exactly path (a link that leads nowhere too).
int EntryAtExactly(const RtString& path);
// The regular file at exactly path (a link there is not read) into out when it
// holds at most maxBytes; never more than maxBytes + 1 bytes are read, however
// big the file. 1 when read, else 0 with out empty.
int ReadSmallFileExactly(const RtString& path, int maxBytes, RtString& out);
// Replaces what lies at exactly path with a file of text as ReplaceWholeFile
// does (a link there is replaced, never written through); 1 on success.
int ReplaceFileExactly(const RtString& path, const RtString& text);
// Removes the file or link at exactly path; 1 when it is gone.
int DeleteFileExactly(const RtString& path);

// --- line files ---
// A line above 255 (negative included) or a text longer than a line: error 7
// and 7.0. Otherwise 0.0; a file that does not exist yet is made at write-back.
double PutFileLine(const RtString& fileName, int line, const RtString& text);
double PutFileLine(const RtString& fileName, double line, const RtString& text);
// The line without trailing control characters; "NO_DATA" for an empty line or
// a line above 255 (error 7, 7.0), "NO_FILE" when the file cannot be read (3.0).
double GetFileLine(const RtString& fileName, int line, RtString& out);
double GetFileLine(const RtString& fileName, double line, RtString& out);
void GetFileLineNumber(const RtString& fileName, double line, double& out);
void GetFileLineInt(const RtString& fileName, double line, int& out);
// The number as text by the number-to-text rule.
void PutFileLineNumber(const RtString& fileName, double line, double value);

// --- INI documents ---
// Writes the runtime's document back when changed, then loads name into it
// (an empty name leaves it unbound and empty).
void IniOpen(const RtString& name);
RtString IniGet(const RtString& section, const RtString& key, const RtString& defaultValue);
// An empty key removes the section, an empty value the entry. What the file
// cannot carry back exactly as put (line ends, blanks or '=' in a name or key, a
// key starting with ';' or '[', a value with leading blanks or trailing control
// characters, a line over 1024 characters) sets error 9 and changes nothing.
void IniPut(const RtString& section, const RtString& key, const RtString& value);

// --- other programs ---
// 1.0 when the program started, 0.0 when it could not be started. With wait
// non-zero (NaN included) it blocks until the program ends and stores its exit
// code; otherwise exitCode stays 0.0. The window state of the other program
// (show) is that program's own affair here.
double RunProgram(RtString& commandLine, double wait, double show, double* exitCode);
// Shuts the runtime down, starts the program and ends the process with code 0.
void RunProgramAndEnd(const RtString& commandLine);
// With the end-on-escape flag set the runtime is shut down before and the
// program ended after; nothing is reported either way.
void OpenWithShell(const RtString& target);

// --- platform information and the environment ---
// Upper-cases key in place (the caller sees the upper-case form) and answers it;
// unknown keys give "NO_DATA".
RtString QueryPlatformInfo(RtString& key);
// One variable's value (empty when unset), or with an empty name every entry as
// "NAME=value\n".
RtString EnvironmentText(const RtString& name);
// name becomes "name=value" in the caller's string; an empty value removes the
// variable. Programs started later see the change.
void PutEnvironmentValue(RtString& name, const RtString& value);

// --- the clock ---
// Milliseconds since the end of start-up (ElapsedMs until startStampMs is set).
double ElapsedSinceStartMs();
// Length of the last frame in milliseconds; never 0 or negative (1.0 instead).
double LastFrameMs();
// Gives up the processor for ms milliseconds.
void SleepMs(uint32_t ms);

// --- the log ---
// Appends text to "ErrorLog.txt" in the temporary directory as it is (no
// newline added); a null text appends "NULL". Failures are silent: logging never
// ends the program.
void AppendErrorLog(const char* text);
