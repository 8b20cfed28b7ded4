// One QApplication for every Qt test program, offscreen unless the caller
// chose a platform (Xvfb: QT_QPA_PLATFORM=xcb).
#include <gtest/gtest.h>

#include <QApplication>

#if defined(__SANITIZE_THREAD__)
// Qt is not built for ThreadSanitizer: its own threads (the file dialog's
// information gatherer, the GUI thread pool) hand memory over through
// futexes that the sanitizer cannot see. Memory calls made inside Qt are
// left out; the accesses of this program's code are all still checked.
extern "C" const char* __tsan_default_options() { return "ignore_noninstrumented_modules=1"; }
extern "C" const char* __tsan_default_suppressions() {
    return "race:QWaitCondition::~QWaitCondition\n";
}
#endif

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
