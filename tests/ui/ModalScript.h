// Plays the user's part in modal dialogs: each step takes the next modal window that comes up, of the
// kind it expects, and acts on it (picks, clicks, closes). A window of another kind fails the test and
// is closed, so a test never hangs on a dialog it did not foresee. Progress dialogs are let be.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tavolin::test {

class CModalScript {
public:
    using Step = std::function<bool(QWidget*)>; // false: not the window this step expects

    explicit CModalScript(std::vector<Step> steps) : m_steps(std::move(steps))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this]() { Poll(); });
        m_timer.start();
    }
    CModalScript(const CModalScript&) = delete;
    CModalScript& operator=(const CModalScript&) = delete;
    ~CModalScript()
    {
        EXPECT_TRUE(Done()) << "dialogs expected but never shown: " << m_steps.size() - m_nNext;
    }

    bool Done() const { return m_nNext == m_steps.size(); }

    // A step for a modal window of class T.
    template <class T> static Step Expect(std::function<void(T&)> act)
    {
        return [act](QWidget* pWidget) {
            T* pWanted = qobject_cast<T*>(pWidget);
            if (pWanted == nullptr)
                return false;
            act(*pWanted);
            return true;
        };
    }

private:
    void Poll()
    {
        QWidget* pModal = QApplication::activeModalWidget();
        if (pModal == nullptr || pModal == m_pLast.data())
            return;
        m_pLast = pModal;
        // A scan's progress shows only when the machine is slow; it needs nothing from the user.
        if (qobject_cast<QProgressDialog*>(pModal) != nullptr)
            return;
        if (!Done() && m_steps[m_nNext](pModal)) {
            ++m_nNext;
            return;
        }
        ADD_FAILURE() << "unexpected modal window " << pModal->metaObject()->className() << " \""
                      << pModal->windowTitle().toStdString() << "\"";
        if (auto* pDialog = qobject_cast<QDialog*>(pModal))
            pDialog->reject();
        else
            pModal->close();
    }

    std::vector<Step> m_steps;
    size_t m_nNext = 0;
    QPointer<QWidget> m_pLast;
    QTimer m_timer;
};

} // namespace tavolin::test
