#include <gtest/gtest.h>

#include <QApplication>

// The Qt tests of the graph run on the offscreen platform unless told
// otherwise (Xvfb: QT_QPA_PLATFORM=xcb).
int main(int argc, char** argv) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
