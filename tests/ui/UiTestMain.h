#pragma once

#include "ui/Application.h"

#include <QTest>

// Window tests run under the program's own application object, so that an
// error escaping an event handler takes the same path as in the program.
#define CS_UI_TEST_MAIN(TestObject)                                                                                    \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        ui::Application app(argc, argv);                                                                               \
        TestObject test;                                                                                               \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
