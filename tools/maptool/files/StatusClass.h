// How a capability's work ended, for the command that prints its report to turn into an exit status.
#pragma once

// Done: all asked was done (check: no errors). Problems: done, with conflicts or errors the user has to look at.
// Unusable: refused or failed, with the reason the report gives; nothing it would have written was left half done.
enum class StatusClass { Done, Problems, Unusable };
