/*
 * Holds the settings screens' fixed texts as two parallel rows of one UTF-8 table, indexed first
 * by language and then by text number, and hands them out. RawEntry checks the index and picks the
 * row. Entry builds on RawEntry: it decodes the bytes into a QString and turns each Windows-style
 * line break into a plain newline. One index names the same message in both rows, so both rows
 * must keep the same order and the same length. A message added to only one row would shift every
 * later entry of that row onto a different meaning.
 */
#include "ui/screens/settings/SettingsTexts.h"

namespace settings {
namespace {

// UTF-8; "\r\n" is a line break.
const char* const kTexts[2][kTextCount] = {
    {
        "Ошибка",                                  // 0
        "Неудача! Лимит ошибок!",                  // 1
        "Неудача! Нет визора!",                    // 2
        "Потеряна связь с устройством\r\nUSB_KRX", // 3
        "Утеряна связь со светильником",           // 4
        "Загрузить",                               // 5
        "Сохранить",                               // 6
        "Применить",                               // 7
        "Восстановить",                            // 8
        "Назад",                                   // 9
        "Загрузка прошивки",                       // 10
        "\r\nСветовой поток",                      // 11
        "Работает нормально",                      // 12
        " Авария",                                 // 13
        "Требует ТО",                              // 14
        "Матрица 1",                               // 15
        "Матрица 2",                               // 16
        "Местное время:",                          // 17
        "Фотодатчик",                              // 18
        "Плавное\r\nвключение",                    // 19
        "Компенсация деградации",                  // 20
        "GPS-приёмник",                            // 21
        "Описание",                                // 22
        "Изменить",                                // 23
        "Время",                                   // 24
        "Мощность",                                // 25
        "Авторежим",                               // 26
        "Автоматическое управление мощностью",     // 27
        "Будни",                                   // 28
        "Вых",                                     // 29
        "PIN-код",                                 // 30
        "Успешно выполнено",                       // 31
        "Ошибка",                                  // 32
        "Файл прошивки пуст",                      // 33
        "Загрузка прошивки успешно завершена!\r\nБудет осуществелен переход\r\nв режим "
        "поиска светильников",                                                 // 34
        "Не найден указанный файл прошивки",                                   // 35
        "Не удалось перевести\r\nсветильник в режим прошивки",                 // 36
        "Не удалось открыть\r\nсветильник в режиме прошивки",                  // 37
        "Не сошлось CRC\r\nфрейма файла прошивки\r\n(",                        // 38
        "Не сошлось CRC\r\nфайла прошивки",                                    // 39
        "Загрузка прошивки остановлена\r\n(",                                  // 40
        "в",                                                                   // 41
        "н",                                                                   // 42
        "у",                                                                   // 43
        "д",                                                                   // 44
        "отсутствует",                                                         // 45
        "ПИН-код\r\nуспешно изменен",                                          // 46
        "Введенные значения\r\nне совпадают",                                  // 47
        "Указанный файл\r\nуже существует!\r\nЗаменить?",                      // 48
        "Выбранный файл поврежден",                                            // 49
        "Выбранный файл\r\nне подходит\r\nдля данного устройства",             // 50
        "Указанный файл\r\nне существует",                                     // 51
        "Матрица вышла из строя",                                              // 52
        "Матрица неисправна, но работает",                                     // 53
        "Перегрев матрицы",                                                    // 54
        "Матрица слишком холодная",                                            // 55
        "Неисправен термодатчик",                                              // 56
        "Настройки Norvane Ririvu Doroz|*.qsls",                               // 57
        "Файл прошивки Norvane Ririvu Doroz|*.enc",                            // 58
        "Идет загрузка прошивки",                                              // 59
        "Загрузить настройки из файла",                                        // 60
        "Сохранить файл настроек",                                             // 61
        "Применить текущие настройки в устройстве",                            // 62
        "Восстановить заводские настройки устройства",                         // 63
        "Вернуться на страницу информации об устройстве",                      // 64
        "Обновить ПО в устройстве",                                            // 65
        "Разрешить",                                                           // 66
        "Файл прошивки\r\nне подходит для данного устройства!",                // 67
        "Файл прошивки\r\nне подходит для данного устройства.\r\nПродолжить?", // 68
        "Загрузка неподходящей версии прошивки\r\nможет привести к поломке "
        "устройства!!!\r\nВы уверены, что хотите продолжить?",                     // 69
        "Имена зон",                                                               // 70
        "Не удалось записать файл",                                                // 71
        "Символ не может быть сохранён\r\nв светильнике",                          // 72
        "ПИН-код не изменен",                                                      // 73
        "Настройки сохранены в",                                                   // 74
        "Не удалось сохранить\r\nнастройки светильника.\r\nПродолжить без копии?", // 75
        "Настройки из файла",                                                      // 76
        "Светильник",                                                              // 77
        "Файл",                                                                    // 78
        "Отмена",                                                                  // 79
        "Файл совпадает\r\nс настройками светильника",                             // 80
        "Сервис",                                                                  // 81
        "Отменить",                                                                // 82
        "Повторить",                                                               // 83
        "Не удалось прочитать файл",                                               // 84
    },
    {
        "Error",                           // 0
        "Error limit is reached",          // 1
        "Error visible form is destroyed", // 2
        "Lost USB\r\nconnection",          // 3
        "Lost Lamp\r\nconnection",         // 4
        "Load",                            // 5
        "Save",                            // 6
        "Apply",                           // 7
        "Reset",                           // 8
        "Back",                            // 9
        "Update Firmware",                 // 10
        "\r\nLight Flux",                  // 11
        "Working OK",                      // 12
        "Failure",                         // 13
        "Requires Maintenance",            // 14
        "LED 1",                           // 15
        "LED 2",                           // 16
        "Local Time",                      // 17
        "Photo Sensor",                    // 18
        "Gradual Lamp Turn On",            // 19
        "Degradation Compensation",        // 20
        "GPS-receiver",                    // 21
        "Description",                     // 22
        "Change",                          // 23
        "Time",                            // 24
        "Power",                           // 25
        "Auto Mode",                       // 26
        "Automatic Power Control",         // 27
        "Weekdays",                        // 28
        "Weekend",                         // 29
        "PIN-code",                        // 30
        "Success",                         // 31
        "Error",                           // 32
        "Selected file is empty",          // 33
        "Firmware successfully uploaded!\r\nApplication will switch to the Lamps\r\nsearch "
        "mode",                                                                    // 34
        "Particular firmware file was not found",                                  // 35
        "Failed to switch the Lamp\r\nto update mode",                             // 36
        "Cannot access the Lamp\r\nin update mode",                                // 37
        "Frame of firmware\r\nfile CRC error\r\n(",                                // 38
        "Firmware file\r\nCRC error",                                              // 39
        "Firmware update stopped\r\n(",                                            // 40
        "e",                                                                       // 41
        "n",                                                                       // 42
        "m",                                                                       // 43
        "d",                                                                       // 44
        "unknown",                                                                 // 45
        "PIN-code\r\nchanged\r\nsuccessfully",                                     // 46
        "The entered values\r\nare not the same",                                  // 47
        "File already exists!\r\nOverwrite it?",                                   // 48
        "The selected file is damaged",                                            // 49
        "The selected file\r\nis not\r\nfor this device",                          // 50
        "File does not exist",                                                     // 51
        "LED failure",                                                             // 52
        "LED malfunctions, but still operational",                                 // 53
        "LED overheated",                                                          // 54
        "LED is too cold",                                                         // 55
        "Thermo sensor failed",                                                    // 56
        "Settings Norvane Ririvu Doroz|*.qsls",                                    // 57
        "Firmware file Norvane Ririvu Doroz|*.enc",                                // 58
        "Firmware updating",                                                       // 59
        "Load Lamp settings from file",                                            // 60
        "Save Lamp settings into file",                                            // 61
        "Apply current Lamp settings",                                             // 62
        "Restore factory default Lamp settings",                                   // 63
        "Back to Lamp Info page",                                                  // 64
        "Update Lamp Firmware",                                                    // 65
        "Enable Diagram",                                                          // 66
        "The firmware file\r\nis not suitable for this device!",                   // 67
        "The firmware file\r\nis not suitable for this device!\r\nContinue?",      // 68
        "Update to improper firmware \r\ncan damage the device!\r\nAre you sure?", // 69
        "Time zone names",                                                         // 70
        "The file could not be written",                                           // 71
        "This character cannot be\r\nstored in the lamp",                          // 72
        "PIN-code was not changed",                                                // 73
        "Lamp settings saved to",                                                  // 74
        "The lamp settings\r\ncould not be saved.\r\nContinue without a copy?",    // 75
        "Settings from the file",                                                  // 76
        "Lamp",                                                                    // 77
        "File",                                                                    // 78
        "Cancel",                                                                  // 79
        "The file matches\r\nthe lamp settings",                                   // 80
        "Service",                                                                 // 81
        "Undo",                                                                    // 82
        "Redo",                                                                    // 83
        "The file could not be read",                                              // 84
    },
};

} // namespace

// Returns a pointer straight into the static table, so it stays valid for the whole run and
// callers must never free it. It is the raw UTF-8 form with "\r\n" still in it, for code that
// wants bytes rather than a QString. Example: RawEntry(1, 9) gives "Back", and RawEntry(0, 9)
// gives entry 9 of the first row, the same button in the other language.
const char* RawEntry(int language, int index) {
    // An index below zero or at or past kTextCount yields an empty string instead of reading
    // outside the table. Callers therefore get text they can show or compare without a check of
    // their own. The language is not checked here, because the next line maps every value to one
    // of the two rows. Example: RawEntry(1, -1) and RawEntry(1, kTextCount) both return "".
    if (index < 0 || index >= kTextCount) return "";
    // Only language 0 selects the first row. Every other value, negative ones included, selects
    // the second row. So RawEntry(7, 31) and RawEntry(-1, 31) return "Success", the same as
    // RawEntry(1, 31). A third language would need both a new row and a change to this choice.
    return kTexts[language == 0 ? 0 : 1][index];
}

// Takes the typed Text id so that callers name a message rather than a bare number. The id's
// integer value is used directly as the table index, so the enumerators must follow the table's
// order. An id whose value falls outside the table comes back as an empty QString through
// RawEntry's bounds check.
QString Entry(int language, Text id) {
    // Decoding with fromUtf8 matches the table's encoding; reading the bytes as Latin-1 would
    // garble the Cyrillic row. Each "\r\n" becomes "\n". For example, "Lost USB\r\nconnection"
    // comes out as the two lines "Lost USB" and "connection". Entry 11 keeps a leading newline, so
    // its label starts one line down. The replacement runs over the whole string, so multi-line
    // messages such as entry 34 or entry 69 get every break converted, not just the first.
    return QString::fromUtf8(RawEntry(language, static_cast<int>(id)))
        .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace settings
