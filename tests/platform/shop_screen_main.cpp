// Entry of widget tests that size windows to the screen: the offscreen platform with one
// screen of a shop PC's size (1280 x 1024) instead of its default 800 x 600.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + TESSEL_SHOP_SCREEN);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
