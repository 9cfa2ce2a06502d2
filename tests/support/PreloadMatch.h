/* What the LD_PRELOAD interposers of the tests share: their settings from the environment, and whether a path, or
 * the path a descriptor stands for, is one the test aimed them at. */
#pragma once

/* Hidden, so that an interposer never puts these names in front of the program's own. */
#define PRELOAD_HIDDEN __attribute__((visibility("hidden")))

/* The value of the environment variable name; NULL when it is unset or empty. */
PRELOAD_HIDDEN const char* preloadSetting(const char* name);

/* True when path contains the text of the setting named matchSetting; false without a path or without the setting. */
PRELOAD_HIDDEN int preloadPathMatches(const char* path, const char* matchSetting);

/* True when the path that descriptor fd names now (its /proc/self/fd link) contains the text of the setting named
 * matchSetting; false without the setting or when the link cannot be read. */
PRELOAD_HIDDEN int preloadDescriptorMatches(int fd, const char* matchSetting);
