#pragma once
// Clients of the several-client tests, each a process of its own with its own
// connection, talked to through its standard input and output.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace qor_test {

// A client process, its standard input and output.
struct Client {
    pid_t pid = -1;
    int input = -1;
    int output = -1;
};

inline Client startClient(const std::vector<std::string>& arguments)
{
    int in[2];
    int out[2];
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    Client client;
    EXPECT_EQ(::posix_spawn(&client.pid, argv[0], &actions, nullptr, argv.data(), environ), 0) << argv[0];
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    client.input = in[1];
    client.output = out[0];
    return client;
}

// What the client writes until the line ends (with it), or until it ends.
inline std::string readLine(int fd)
{
    std::string line;
    char c;
    while (::read(fd, &c, 1) == 1) {
        line += c;
        if (c == '\n')
            break;
    }
    return line;
}

inline std::string readAll(int fd)
{
    std::string text;
    char block[4096];
    for (ssize_t got; (got = ::read(fd, block, sizeof block)) > 0;)
        text.append(block, static_cast<std::size_t>(got));
    return text;
}

} // namespace qor_test
