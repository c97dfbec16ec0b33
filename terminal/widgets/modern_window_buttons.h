// The window buttons at the right end of the title bar: minimise, maximise or restore, and close. The
// maximised flag only chooses the middle button's glyph and tooltip; its action asks the window manager.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

class WindowManager;

// What a window button looks like in one state.
struct WindowButtonStyle {
    QColor background; // transparent when nothing is drawn behind the glyph
    QColor foreground; // the glyph's colour
    bool operator==(const WindowButtonStyle &) const = default;
};

// One glyph button with 10 px padding on a rounded rectangle; it paints the style of its present state.
class WindowButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { standard, close };
    static constexpr int glyphSize = 16;
    static constexpr int padding = 10;
    static constexpr int cornerRadius = 4;

    WindowButton(Kind kind, char32_t glyph, QWidget *parent = nullptr);

    char32_t glyph() const { return m_glyph; }
    void setGlyph(char32_t glyph);
    WindowButtonStyle currentStyle() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Kind m_kind;
    char32_t m_glyph;
    bool m_hovered = false;
};

class ModernWindowButtons : public QWidget {
    Q_OBJECT
public:
    // Material Icons glyphs of the three buttons.
    static constexpr char32_t minimizeGlyph = 0xE15B; // remove
    static constexpr char32_t maximizeGlyph = 0xE3C6; // crop_square
    static constexpr char32_t restoreGlyph = 0xE3E0;  // filter_none
    static constexpr char32_t closeGlyph = 0xE5CD;    // close

    explicit ModernWindowButtons(WindowManager *windowManager, bool isWindowMaximized = false,
                                 QWidget *parent = nullptr);

    // The home page's rebuild: swaps the middle button's glyph and tooltip.
    void setWindowMaximized(bool maximized);

    // The button looks by state: hovering wins over pressing.
    static WindowButtonStyle _getStandardButtonStyle(bool hovered, bool pressed);
    static WindowButtonStyle _getCloseButtonStyle(bool hovered, bool pressed);

    void _toggleMaximize();

private:
    WindowButton *_buildWindowButton(char32_t glyph, const QString &tooltip);
    WindowButton *_buildCloseButton();

    WindowManager *m_windowManager;
    WindowButton *m_maximize;
};
