// The tests' usual headers: GoogleTest and Qt's test helpers on top of the windows' ones.
#include "pch_widgets.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
