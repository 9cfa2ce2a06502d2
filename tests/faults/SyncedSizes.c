/* An LD_PRELOAD interposer that writes down how much of a file was on the disk at each of its syncs, so that a
 * test can cut the file back to what a power loss would have left of it: everything up to the last sync, and of
 * the rest what the test chooses.
 *
 * SYNC_MATCH  a sync counts only when the path of its descriptor contains this text
 * SYNC_LOG    the file that gets one line "SIZE" (the file's size, in bytes, as the sync began) after each such
 *             fsync or fdatasync that succeeded */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "tests/support/PreloadMatch.h"

/* True when the descriptor's path holds SYNC_MATCH. */
static int counted(int fd) { return preloadDescriptorMatches(fd, "SYNC_MATCH"); }

/* The file's size before a sync: what the sync makes durable, whatever another thread appends meanwhile. */
static long long sizeBefore(int fd)
{
    struct stat info;
    if (!preloadSetting("SYNC_LOG") || !counted(fd) || fstat(fd, &info) != 0) return -1;
    return (long long)info.st_size;
}

static void writeDown(long long size)
{
    const char* log = preloadSetting("SYNC_LOG");
    if (!log || size < 0) return;
    char line[32];
    int length = snprintf(line, sizeof line, "%lld\n", size);
    /* raw system calls, so that nothing here is seen by another interposer */
    long out = syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (out < 0) return;
    syscall(SYS_write, out, line, (size_t)length);
    syscall(SYS_close, out);
}

int fsync(int fd)
{
    static int (*real)(int);
    if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    long long size = sizeBefore(fd);
    int result = real(fd);
    if (result == 0) writeDown(size);
    return result;
}

int fdatasync(int fd)
{
    static int (*real)(int);
    if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
    long long size = sizeBefore(fd);
    int result = real(fd);
    if (result == 0) writeDown(size);
    return result;
}
