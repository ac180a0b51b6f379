#pragma once
// A number box: typed characters held to digits and Backspace (pasting too),
// the caret to the end on entry, and the owner's range rule when the focus leaves.
#include <QLineEdit>
#include <functional>

class DigitsBox : public QLineEdit {
public:
    DigitsBox(std::function<void(DigitsBox*)> onLeave, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    std::function<void(DigitsBox*)> onLeave_;
};
