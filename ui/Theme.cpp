/*
 * Saves the desktop's own style and palette the first time they are needed, then switches the
 * whole application between that saved look and Qt's Fusion style with either a dark palette or
 * Fusion's standard one. RememberSystemTheme fills the two file-scope values once, and ApplyTheme
 * calls it before changing anything, so the first theme applied cannot overwrite what was saved.
 */
#include "ui/Theme.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace {

QString g_strSystemStyle;
// Null until the desktop's look is saved; it doubles as the flag telling whether that has
// happened.
QPalette* g_pSystemPalette = nullptr;

} // namespace

void RememberSystemTheme()
{
    // Later calls return at once, so a theme applied earlier is never saved as the desktop's own
    // look.
    if (g_pSystemPalette != nullptr)
        return;
    // With no style the name stays empty, and ApplyTheme then leaves the style unchanged when
    // going back to the system theme.
    g_strSystemStyle = QApplication::style() != nullptr ? QApplication::style()->name() : QString();
    g_pSystemPalette = new QPalette(QApplication::palette());
}

QPalette DarkPalette()
{
    // Greys chosen for contrast of text and focus (4.5:1 or more), not pure black, so that the black
    // image area stands apart from the frames around it.
    const QColor window(45, 45, 48), base(30, 30, 32), text(230, 230, 230), disabled(130, 130, 135);
    const QColor highlight(53, 132, 228);
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, QColor(60, 60, 64));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, disabled);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, QColor(255, 90, 90));
    palette.setColor(QPalette::Light, QColor(75, 75, 80));
    palette.setColor(QPalette::Midlight, QColor(60, 60, 64));
    palette.setColor(QPalette::Mid, QColor(38, 38, 40));
    palette.setColor(QPalette::Dark, QColor(25, 25, 27));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(110, 170, 255));
    palette.setColor(QPalette::LinkVisited, QColor(180, 140, 255));
    // Disabled text in all three text roles shares one grey, so disabled labels, fields and
    // buttons dim alike.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabled);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(80, 80, 85));
    return palette;
}

void ApplyTheme(ETheme nTheme)
{
    // Runs before the first change, so the look saved is the one the application started with.
    RememberSystemTheme();
    if (nTheme == THEME_SYSTEM) {
        if (!g_strSystemStyle.isEmpty())
            QApplication::setStyle(QStyleFactory::create(g_strSystemStyle));
        QApplication::setPalette(*g_pSystemPalette);
        return;
    }
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    // The standard palette is read after Fusion is set, so the light theme gets Fusion's palette
    // and not the previous style's.
    QApplication::setPalette(nTheme == THEME_DARK ? DarkPalette() : QApplication::style()->standardPalette());
}
