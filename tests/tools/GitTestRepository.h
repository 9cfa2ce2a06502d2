// A fresh git repository for one test in its own scratch folder, with a user and a branch of its own and no signing,
// and the one way the tests commit to it.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ToolTestSupport.h"

class GitTestRepository : public testing::Test {
protected:
    // Makes repo (scratch + "repo/") with mapFolder inside it; the test is skipped where git is not installed.
    void makeRepository(const std::string& mapFolder)
    {
        scratch = scratchFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
        if (runProgram("git --version", scratch).status != 0) GTEST_SKIP() << "git is not installed";
        repo = scratch + "repo/";
        std::filesystem::create_directories(repo + mapFolder);
        git("init -q -b main");
        git("config user.name 'Map Tester'");
        git("config user.email tester@example.com");
        git("config commit.gpgsign false");
    }

    // Runs git with arguments in the repository.
    ProgramRun git(const std::string& arguments) { return runProgram("git -C " + repo + " " + arguments, scratch); }

    // Stages the whole work tree and commits it with message (no single quote in it), passing options to git
    // commit as well ("--allow-empty"); the test stops at a failed step.
    void commit(const std::string& message, const std::string& options = "")
    {
        ASSERT_EQ(git("add -A").status, 0);
        ProgramRun done = git("commit -q " + (options.empty() ? "" : options + " ") + "-m '" + message + "'");
        ASSERT_EQ(done.status, 0) << done.err;
    }

    std::string scratch;
    std::string repo;
};
