// The log file of the plug-in calls, "logfile.tmp" in the current folder.
//
// Every call writes its whole log into the file, from its start, and the
// file holds that log and nothing else when the call ends: a reader that
// opens it then sees all of it. What the library flushes (each major
// iteration line) reaches the file at once, so that a long solve can be
// watched: once the call has run for a moment (Gateway_WriteLogAtOnce); a
// small solve's log is written once, when the call ends.
//
// The file stays open from one call to the next, so that a loop of small
// solves does not pay for opening, truncating and closing it (truncating a
// file to nothing and closing it makes the file system write it back to disk
// at once, which costs more than a small solve) nor for moving the file
// position: the stream writes at offsets it counts itself. A call goes on
// with the open file when the name in the current folder still leads to it
// (same device and inode) and cuts it to what it wrote; otherwise (the first
// call, another folder, the file removed or replaced) it opens the name
// afresh, emptied as "w" does. A name that leads to no regular file (a
// pipe a reader watches, a device) is opened afresh for every call, written
// in order and closed at the end of the call. Where the C library offers no such stream (no glibc),
// every call opens the name afresh and closes it at its end.
#pragma once

#include <cstdint>
#include <cstdio>

struct Gateway_Log {
  std::FILE* file;       // the stream the library writes, or nullptr
  int descriptor;        // the open file (-1: none)
  bool sequential;       // no regular file (a pipe, a device): written in order
  std::uint64_t device;  // its identity
  std::uint64_t inode;
  std::int64_t length_before;  // the file's length when the current call began
  std::int64_t written;        // bytes the current call wrote
  bool holding;                // what the stream flushes is held until the call ends
};

// A record with no file open.
Gateway_Log Gateway_NewLog();

// Begins the log of a call and makes its stream the library's log stream
// (none when the name cannot be opened for writing: the call goes on
// without a log). What the library flushes is held until the call ends or
// Gateway_WriteLogAtOnce: a small solve writes its log once.
void Gateway_BeginLog(Gateway_Log* log);

// Writes out what the stream holds, and from now on whatever the library
// flushes reaches the file at once (a solve that runs long enough to be
// watched).
void Gateway_WriteLogAtOnce(Gateway_Log* log);

// Ends the log of a call: writes out what is buffered, cuts the file to
// what this call wrote and unsets the library's log stream. The file stays
// open for the next call. Harmless when no log was begun.
void Gateway_EndLog(Gateway_Log* log);

// Closes the stream and the file.
void Gateway_CloseLog(Gateway_Log* log);
