#pragma once
// The one modal dialog of the program: messages, errors, OK/Cancel questions and access-code
// entry. Created once and reused by every screen; a request while it is open is dropped so
// that a worker message arriving during a modal loop cannot stack a second dialog.

#include <QDialog>

#include <array>
#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;

class MessageDialog : public QDialog {
    Q_OBJECT
  public:
    // `language` is the main window's index (0 Russian, 1 English), read at every showing.
    MessageDialog(QWidget* mainWindow, const int& language);

    void ShowMessageBox(const QString& title, const QString& text);
    void ShowError(const QString& text);
    // mode 0 new code, 1 repeat of the new code, 2 first code, 3 second code.
    bool AskCode(int mode);
    bool AskConfirm(const QString& text);

    // The code typed at the last OK: the low byte of each UTF-16 unit, zero-filled.
    const std::array<uint8_t, 16>& TypedCode() const { return typedCode_; }
    int Tag() const { return tag_; }

    // Entries of this screen's text table, in the table's order.
    enum class DialogText {
        Pin = 0,
        Error,
        EnterNewPin,
        RepeatNewPin,
        EnterPin1,
        EnterPin2,
        Warning,
        Cancel
    };
    static QString Text(int language, int entry);
    static QString Text(int language, DialogText entry) {
        return Text(language, static_cast<int>(entry));
    }

    QLabel* titleLabel;
    QLabel* textLabel;
    QLineEdit* codeEdit;
    QPushButton* cancelButton;
    QPushButton* okButton;

  public slots:
    void onOkClicked();
    void onCodeEdited();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    bool Busy() const;
    void Run(const QString& title, const QString* text, bool edit, bool cancel);
    bool IsCodeEntry() const;
    void FormActivate();

    const int& language_;
    std::array<uint8_t, 16> typedCode_{};
    int tag_ = 0;
    bool codeEntry_ = false;
};
