/* The settings and the path matcher of the tests' LD_PRELOAD interposers, compiled into each of them. */
#define _GNU_SOURCE
#include "tests/support/PreloadMatch.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

const char* preloadSetting(const char* name)
{
    const char* value = getenv(name);
    /* An empty value counts as unset, since strstr finds an empty text in any path and would then
       match everything. */
    return value && *value ? value : NULL;
}

int preloadPathMatches(const char* path, const char* matchSetting)
{
    const char* match = preloadSetting(matchSetting);
    return match && path && strstr(path, match) != NULL;
}

int preloadDescriptorMatches(int fd, const char* matchSetting)
{
    /* Asked first, so that without the setting readlink is not called. */
    if (!preloadSetting(matchSetting)) return 0;
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    /* readlink writes no terminator, so one byte is held back for the zero stored below. */
    ssize_t length = readlink(link, path, sizeof path - 1);
    if (length < 0) return 0;
    path[length] = '\0';
    return preloadPathMatches(path, matchSetting);
}
