// The words a refused taker of a folder lock adds about its holder, worked out apart from the lock's own code.
#pragma once
#include <pwd.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>

// " (held by process PID of user NAME)", NAME being the user's name in the password database or else the uid.
inline std::string heldBy(pid_t process, uid_t user)
{
    const passwd* entry = getpwuid(user);
    std::string name = entry ? entry->pw_name : std::to_string(user);
    return " (held by process " + std::to_string(process) + " of user " + name + ")";
}

// The words for a lock this process holds.
inline std::string heldByThisProcess() { return heldBy(getpid(), geteuid()); }
