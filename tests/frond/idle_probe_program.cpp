// The idle source as a program sees it, for the tests that run it on a display or a
// session bus of their own: prints the kind chosen at start, then one reading for
// each line read from the standard input.

#include <QGuiApplication>

#include <iostream>
#include <string>

#include "frond/idle_source.h"

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    const frond::IdleSource source = frond::chooseIdleSource();
    std::cout << frond::idleSourceName(source.kind) << std::endl;
    for (std::string line; std::getline(std::cin, line);)
        std::cout << source.read().value_or(0) << std::endl;
    return 0;
}
