/*
 * Declares the settings page widget. It is built on a SettingLogic held by reference, and it
 * creates all of its cards and controls in the constructor. Accessors expose each control, so
 * callers can click, read or fill them directly. redraw and saveServer react to the logic's
 * signals and to the controls, and paintEvent paints the panel colour behind the cards.
 */
#pragma once

#include <QWidget>

class NetworkImage;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class SettingLogic;

// The settings page (route "setting"): cards for the user, the language, the background picture, erasing data,
// the software version and the user group, on the panel colour. Its texts follow the UI language.
class SettingPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingPage)

public:
    explicit SettingPage(SettingLogic& logic, QWidget* parent = nullptr);

    // Returns the same logic the page was built with, non-const, so a caller can drive it as the
    // controls do.
    SettingLogic& logic() { return m_logic; }
    QLabel* userNameLabel() const { return m_userName; }
    QLabel* emailLabel() const { return m_email; }
    QPushButton* loginButton() const { return m_login; }
    QPushButton* rebindButton() const { return m_rebind; }
    QLineEdit* serverField() const { return m_server; }
    QPushButton* serverSaveButton() const { return m_serverSave; }
    QComboBox* languageBox() const { return m_language; }
    QPushButton* chooseBackgroundButton() const { return m_chooseBackground; }
    QPushButton* removeBackgroundButton() const { return m_removeBackground; }
    QPushButton* clearLocalButton() const { return m_clearLocal; }
    QPushButton* clearRemoteButton() const { return m_clearRemote; }
    QLabel* versionLabel() const { return m_version; }
    QPushButton* checkUpdateButton() const { return m_checkUpdate; }
    NetworkImage* groupPicture() const { return m_groupPicture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void redraw();
    void saveServer();

    // Not owned: the logic must outlive the page, because the page's connections and slots call
    // into it.
    SettingLogic& m_logic;
    QLabel* m_userName;
    QLabel* m_email;
    QPushButton* m_login;
    QPushButton* m_rebind;
    QLineEdit* m_server;
    QPushButton* m_serverSave;
    QComboBox* m_language;
    QPushButton* m_chooseBackground;
    QPushButton* m_removeBackground;
    QPushButton* m_clearLocal;
    QPushButton* m_clearRemote;
    QLabel* m_version;
    QPushButton* m_checkUpdate;
    NetworkImage* m_groupPicture;
};
