#pragma once
// The service screen's numeric edits: numbers typed and shown with a decimal comma in
// whatever locale the program runs (QDoubleValidator would follow the locale), checked
// against the edit's profile while typing.

#include <QLineEdit>
#include <QValidator>

#include <optional>

namespace service {

// Highest and lowest value, digits allowed after the comma, whole numbers only.
struct EditProfile {
    double Highest = 0;
    double Lowest = 0;
    int Decimals = 0;
    bool Whole = true;
};

// A typed "." becomes "," where decimals are allowed; spaces, letters, a second comma, too
// many decimals and values outside the profile are refused. Empty (and a lone "-" where
// negatives are allowed) is intermediate: leaving the edit repairs it.
class CommaValidator : public QValidator {
    Q_OBJECT
  public:
    explicit CommaValidator(QObject* parent = nullptr) : QValidator(parent) {}
    void SetProfile(const EditProfile& p) { profile_ = p; }
    const EditProfile& Profile() const { return profile_; }
    State validate(QString& input, int& pos) const override;

  private:
    EditProfile profile_;
};

// The value of a text with a decimal comma under `profile`; nothing when it is empty, a
// lone "-", not a number or outside the profile.
std::optional<double> ParseComma(const QString& text, const EditProfile& profile);

class ServiceNumberEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit ServiceNumberEdit(QWidget* parent);
    void SetProfile(const EditProfile& p) { validator_->SetProfile(p); }
    const EditProfile& Profile() const { return validator_->Profile(); }
    std::optional<double> Value() const { return ParseComma(text(), Profile()); }
    // 888 while a sun edit shows minutes, 0 in degrees.
    int Tag = 0;

  signals:
    // The user left the edit (focus out or Enter).
    void left();

  protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    CommaValidator* validator_;
};

} // namespace service
