/* An LD_PRELOAD interposer that fails the Nth call of one kind on the files of one folder, as a full disk, a dying
 * device or a refused permission would, so that every step of a save can be made to fail in turn; or that stops the
 * program just before that call, so that a test can kill it at every step in turn.
 *
 * FAIL_CALL   open (opens for writing), write, fsync (fsync and fdatasync), close (of files opened for writing)
 *             or rename
 * FAIL_AT     N, counted from 1 over the calls of that kind that FAIL_MATCH selects
 * FAIL_ERRNO  the errno the failed call gives (default ENOSPC)
 * FAIL_MATCH  a call counts only when its path contains this text (for write, fsync and close: the path the
 *             descriptor was opened with), so the program's other files, its libraries and its display never do
 * FAIL_REPORT a file that gets the line "CALL N" when the call was failed; none is written when it was not
 * FAIL_ACTION fail (the default), or stop: the program stops itself (SIGSTOP) just before the Nth call, which it
 *             then makes as asked once continued, so that a test can kill it at that very step
 *
 * Only the program's direct calls are seen: libc's own stdio opens, writes and closes go by internal paths. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "tests/support/PreloadMatch.h"

enum { MaxTracked = 65536 };
enum { Untracked = 0, TrackedRead = 1, TrackedWrite = 2 };

static unsigned char tracked[MaxTracked];
static long seen;

/* True when path holds FAIL_MATCH: a descriptor is judged by the path it was opened with, whatever it is renamed to. */
static int selects(const char* path) { return preloadPathMatches(path, "FAIL_MATCH"); }

static void report(const char* call, long n)
{
    const char* path = preloadSetting("FAIL_REPORT");
    if (!path) return;
    char line[64];
    int length = snprintf(line, sizeof line, "%s %ld\n", call, n);
    /* raw system calls: the interposed ones would count themselves */
    long fd = syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    syscall(SYS_write, fd, line, (size_t)length);
    syscall(SYS_close, fd);
}

/* True when this call is the one to fail: it is of the chosen kind and the Nth such. */
static int failsNow(const char* call)
{
    const char* chosen = preloadSetting("FAIL_CALL");
    const char* at = preloadSetting("FAIL_AT");
    if (!chosen || !at || strcmp(chosen, call) != 0) return 0;
    long n = __atomic_add_fetch(&seen, 1, __ATOMIC_SEQ_CST);
    if (n != atol(at)) return 0;
    report(call, n);
    const char* action = preloadSetting("FAIL_ACTION");
    if (action && strcmp(action, "stop") == 0) {
        raise(SIGSTOP);
        return 0;
    }
    const char* error = preloadSetting("FAIL_ERRNO");
    errno = error ? atoi(error) : ENOSPC;
    return 1;
}

static int isTracked(int fd, int kind)
{
    return fd >= 0 && fd < MaxTracked && tracked[fd] >= kind;
}

static int writes(int flags)
{
    return (flags & (O_WRONLY | O_RDWR | O_CREAT)) != 0;
}

static int afterOpen(int fd, const char* path, int flags)
{
    if (fd >= 0 && fd < MaxTracked) tracked[fd] = !selects(path) ? Untracked : writes(flags) ? TrackedWrite : TrackedRead;
    return fd;
}

static int openedAt(int dirfd, const char* path, int flags, mode_t mode)
{
    static int (*real)(int, const char*, int, ...);
    if (!real) real = (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, "openat");
    if (writes(flags) && selects(path) && failsNow("open")) return -1;
    return afterOpen(real(dirfd, path, flags, mode), path, flags);
}

static mode_t modeArgument(int flags, va_list arguments)
{
    return (flags & O_CREAT) || (flags & __O_TMPFILE) == __O_TMPFILE ? (mode_t)va_arg(arguments, int) : 0;
}

int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return openedAt(AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return openedAt(AT_FDCWD, path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return openedAt(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return openedAt(dirfd, path, flags, mode);
}

int creat(const char* path, mode_t mode)
{
    return openedAt(AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

ssize_t write(int fd, const void* bytes, size_t size)
{
    static ssize_t (*real)(int, const void*, size_t);
    if (!real) real = (ssize_t (*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    if (isTracked(fd, TrackedWrite) && failsNow("write")) return -1;
    return real(fd, bytes, size);
}

int fsync(int fd)
{
    static int (*real)(int);
    if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    if (isTracked(fd, TrackedRead) && failsNow("fsync")) return -1;
    return real(fd);
}

int fdatasync(int fd)
{
    static int (*real)(int);
    if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
    if (isTracked(fd, TrackedRead) && failsNow("fsync")) return -1;
    return real(fd);
}

int close(int fd)
{
    static int (*real)(int);
    if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "close");
    int counted = isTracked(fd, TrackedWrite);
    if (fd >= 0 && fd < MaxTracked) tracked[fd] = Untracked;
    /* as on Linux, a close that reports an error has closed the descriptor all the same */
    int result = real(fd);
    if (counted && failsNow("close")) return -1;
    return result;
}

static int renamed(const char* from, const char* to)
{
    return (selects(from) || selects(to)) && failsNow("rename");
}

int rename(const char* from, const char* to)
{
    static int (*real)(const char*, const char*);
    if (!real) real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    if (renamed(from, to)) return -1;
    return real(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    static int (*real)(int, const char*, int, const char*);
    if (!real) real = (int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat");
    if (renamed(from, to)) return -1;
    return real(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags)
{
    static int (*real)(int, const char*, int, const char*, unsigned int);
    if (!real) real = (int (*)(int, const char*, int, const char*, unsigned int))dlsym(RTLD_NEXT, "renameat2");
    if (renamed(from, to)) return -1;
    return real(fromDir, from, toDir, to, flags);
}
