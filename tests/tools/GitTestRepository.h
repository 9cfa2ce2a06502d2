// A fresh git repository for one test in its own scratch folder, with a user and a branch of its own and no signing.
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

    std::string scratch;
    std::string repo;
};
