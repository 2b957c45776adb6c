#pragma once
#include <QMainWindow>
#include <QString>

class QMenuBar;
class TMenuItem;

// A window with a fixed-layout client area. Closing a window other than the main one only hides it.
class TForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm(const QString& caption, int clientWidth, int clientHeight, QWidget* parent = nullptr);
    // The client area: controls are placed on it at absolute positions.
    QWidget* Client() const { return client_; }
    // Adds a top-level menu item to the window's menu bar.
    void AddMenu(TMenuItem* item);
    void Show();
    // The window's outer width, frame included; the height and position stay.
    void SetWidth(int outerWidth);

private:
    QWidget* client_;
};
