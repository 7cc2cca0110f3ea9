// One QApplication for the whole test run (offscreen, set by CMake for this executable).
#include <QApplication>

#include <gtest/gtest.h>

namespace {

class CQtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "tests_ui";
        static char* argv[] = {name, nullptr};
        if (QApplication::instance() == nullptr)
            m_pApp = new QApplication(argc, argv);
    }
    void TearDown() override { delete m_pApp; }

private:
    QApplication* m_pApp = nullptr;
};

const ::testing::Environment* const g_pEnvironment = ::testing::AddGlobalTestEnvironment(new CQtEnvironment);

} // namespace
