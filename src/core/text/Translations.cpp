/*
 * Holds every user-visible text in both languages as one table indexed by [language][entry]. Each
 * lookup goes through TranslationText, the only place that indexes the table, so every wrapper
 * gets the same bounds check. A text's index is its identity across languages: the same number
 * names the same caption in each row. Texts that contain \r\n are meant to be shown on two lines.
 * All the returned pointers refer to string literals, which live for the whole program and must
 * not be freed or modified by callers.
 */
#include "core/text/Translations.h"

namespace {

// Row 0 Russian, row 1 English; UTF-8. Entries 8..11 carry their own spaces because the
// coordinates line is built by plain concatenation; 53..64 are month names (Russian in
// the genitive) for the journal's day rows.
const char* const kTexts[kLanguageCount][kTranslationEntries] = {
    {
        "Следующее ТО",                            // 0
        "Информация",                              // 1
        "Настройки",                               // 2
        "Выход",                                   // 3
        "Дата производства:",                      // 4
        "Дата монтажа:",                           // 5
        "Описание:",                               // 6
        "Координаты:",                             // 7
        " с.ш.   ",                                // 8
        " ю.ш.   ",                                // 9
        " в.д.",                                   // 10
        " з.д.",                                   // 11
        "Не определены",                           // 12
        "Прошивка",                                // 13
        "Версия",                                  // 14
        " от ",                                    // 15
        "Ресурс",                                  // 16
        "Полный:",                                 // 17
        "Наработка:",                              // 18
        "Осталось:",                               // 19
        "Критических событий",                     // 20
        "с последнего ТО:",                        // 21
        "Общая мощность:",                         // 22
        "Освещённость:",                           // 23
        "Матрица 1",                               // 24
        "Матрица 2",                               // 25
        "Мощность:",                               // 26
        "Температура:",                            // 27
        "\r\nПотребление",                         // 28
        "Общее",                                   // 29
        "За сутки",                                // 30
        "За месяц",                                // 31
        "За год",                                  // 32
        "Время",                                   // 33
        "Событие",                                 // 34
        "включен",                                 // 35
        "выключен",                                // 36
        "нет",                                     // 37
        "отсутствует",                             // 38
        "конец журнала",                           // 39
        "подождите, идет загрузка...",             // 40
        "разрыв",                                  // 41
        "Работает нормально",                      // 42
        "Авария",                                  // 43
        "Требует ТО",                              // 44
        "Ошибка",                                  // 45
        "Неудача! Лимит ошибок!",                  // 46
        "Неудача! Нет визора!",                    // 47
        "Потеряна связь с устройством\r\nUSB_KRX", // 48
        "Утеряна связь со светильником",           // 49
        "Ошибка датчика",                          // 50
        " ч",                                      // 51
        "0 ч :-(",                                 // 52
        "января",                                  // 53
        "февраля",                                 // 54
        "марта",                                   // 55
        "апреля",                                  // 56
        "мая",                                     // 57
        "июня",                                    // 58
        "июля",                                    // 59
        "августа",                                 // 60
        "сентября",                                // 61
        "октября",                                 // 62
        "ноября",                                  // 63
        "декабря",                                 // 64
        "недоступно",                              // 65
        "Нет события",                             // 66
        "Изменение   настроек",                    // 67
        "Ограничение мощности (1)",                // 68
        "Выкл ограничения мощности (1)",           // 69
        "Перегрев матрицы 1",                      // 70
        "Перегрев матрицы 2",                      // 71
        "Включение светильника",                   // 72
        "Выключение светильника",                  // 73
        "Режим \"Ночь\"",                          // 74
        "Режим \"Утро\"",                          // 75
        "Режим \"День\"",                          // 76
        "Режим \"Вечер\"",                         // 77
        "Режим",                                   // 78
        "Сброс настроек",                          // 79
        "Вход в систему (PIN1)",                   // 80
        "Вход в систему (PIN2)",                   // 81
        "Отказ фотодатчика",                       // 82
        "Восстановление фотодатчика",              // 83
        "Отказ термодатчика (1)",                  // 84
        "Восстановление термодатчика (1)",         // 85
        "Отказ термодатчика (2)",                  // 86
        "Восстановление термодатчика (2)",         // 87
        "Измениение PIN1",                         // 88
        "Измениение PIN2",                         // 89
        "Ограничение мощности (2)",                // 90
        "Выкл ограничения мощности (2)",           // 91
        "Закрытие сессии",                         // 92
        "Отказ\r\nGPS-приемника",                  // 93
        "Восстановление GPS-приемника",            // 94
        "Аварийное состояние",                     // 95
        "Требуется ТО",                            // 96
        "Режим загрузки прошивки",                 // 97
        "Выключение блока питания (1)",            // 98
        "Включение блока питания (1)",             // 99
        "Выключение блока питания (2)",            // 100
        "Включение блока питания (2)",             // 101
        "Выключение по фотодатчику",               // 102
        "Включение по фотодатчику",                // 103
        "Начало термопрогона",                     // 104
        "Обрыв нитей (1)",                         // 105
        "Обрыв нитей (2)",                         // 106
        "Восстановление нитей (1)",                // 107
        "Восстановление нитей (2)",                // 108
        "Калибровка матриц",                       // 109
        "Калибровка матриц (1 этап)",              // 110
        "Возможный обрыв нитей (1)",               // 111
        "Возможный обрыв нитей (2)",               // 112
        "Код события 0x",                          // 113
    },
    {
        "Next Maintenance",                    // 0
        "Information",                         // 1
        "Settings",                            // 2
        "Exit",                                // 3
        "Manufacture date:",                   // 4
        "Installation date:",                  // 5
        "Description:",                        // 6
        "Coordinates:",                        // 7
        " N   ",                               // 8
        " S   ",                               // 9
        " E",                                  // 10
        " W",                                  // 11
        "Not determined",                      // 12
        "Firmware",                            // 13
        "Version",                             // 14
        " since ",                             // 15
        "Lifetime",                            // 16
        "Total:",                              // 17
        "Used:",                               // 18
        "Left:",                               // 19
        "Critical events",                     // 20
        "since last maintenance:",             // 21
        "Total power:",                        // 22
        "Illumination Intensity:",             // 23
        "LED 1",                               // 24
        "LED 2",                               // 25
        "Power:",                              // 26
        "Temperature:",                        // 27
        "Power Consumption",                   // 28
        "Total",                               // 29
        "Per 24 Hours",                        // 30
        "Per Month",                           // 31
        "Per Year",                            // 32
        "Time",                                // 33
        "Event",                               // 34
        "on",                                  // 35
        "off",                                 // 36
        "no",                                  // 37
        "no",                                  // 38
        "end of journal",                      // 39
        "loading, please wait...",             // 40
        "break",                               // 41
        "Working OK",                          // 42
        "Failure",                             // 43
        "Requires Maintenance",                // 44
        "Error",                               // 45
        "Error limit is reached",              // 46
        "Error visible form is destroyed",     // 47
        "Lost USB\r\nconnection",              // 48
        "Lost Lamp\r\nconnection",             // 49
        "Thermo sensor error",                 // 50
        " h",                                  // 51
        "0 h :-(",                             // 52
        "January",                             // 53
        "February",                            // 54
        "March",                               // 55
        "April",                               // 56
        "May",                                 // 57
        "June",                                // 58
        "July",                                // 59
        "August",                              // 60
        "September",                           // 61
        "October",                             // 62
        "November",                            // 63
        "December",                            // 64
        "not available",                       // 65
        "No events",                           // 66
        "Settings changed",                    // 67
        "Power restricted (1)",                // 68
        "Power restriction off (1)",           // 69
        "LED 1 overheat",                      // 70
        "LED 2 overheat",                      // 71
        "Lamp turn on",                        // 72
        "Lamp turn off",                       // 73
        "Mode \"night\"",                      // 74
        "Mode \"morning\"",                    // 75
        "Mode \"day\"",                        // 76
        "Mode \"evening\"",                    // 77
        "Mode",                                // 78
        "Settings reset",                      // 79
        "System entered (PIN1)",               // 80
        "System entered (PIN2)",               // 81
        "Photo sensor failed",                 // 82
        "Photo sensor restored",               // 83
        "Thermo sensor failed (1)",            // 84
        "Thermo sensor restored (1)",          // 85
        "Thermo sensor failed (2)",            // 86
        "Thermo sensor restored (2)",          // 87
        "PIN-code 1 changed",                  // 88
        "PIN-code 2 changed",                  // 89
        "Power restricted (2)",                // 90
        "Power restriction off (2)",           // 91
        "Session closed",                      // 92
        "GPS-receiver\r\nfailed",              // 93
        "GPS-receiver\r\nrestored",            // 94
        "Failure state",                       // 95
        "Maintenance required",                // 96
        "Firmware update mode",                // 97
        "Power supply unit\r\nturned off (1)", // 98
        "Power supply unit\r\nturned on (1)",  // 99
        "Power supply unit\r\nturned off (2)", // 100
        "Power supply unit\r\nturned on (2)",  // 101
        "Lamp turn-off\r\nby photo sensor",    // 102
        "Lamp turn-on\r\nby photo sensor",     // 103
        "LED Calibration\r\n1st stage",        // 104
        "Filament break (1)",                  // 105
        "Filament break (2)",                  // 106
        "Filament restored (1)",               // 107
        "Filament restored (2)",               // 108
        "LED Calibration",                     // 109
        "LED Calibration\r\n1st stage",        // 110
        "Filament break\r\npossible(1)",       // 111
        "Filament break\r\npossible (2)",      // 112
        "Event code 0x",                       // 113
    },
};

} // namespace

// The enumerator's numeric value picks the row, so the Language values must follow the table's row
// order (0 Russian, 1 English). An enumerator outside that range falls into TranslationText's
// empty-text case rather than indexing past the table.
const char* Tr(Language language, TextId id) {
    return TranslationText(static_cast<int>(language), static_cast<int>(id));
}

// This overload is for callers that hold the language as a plain int, for example a stored
// setting. A TextId whose value is 114 or more, or negative, yields an empty text.
const char* Tr(int language, TextId id) {
    return TranslationText(language, static_cast<int>(id));
}

// Both indices are tested before anything is read, so negative values and values at or past the
// counts never reach the array. Example: (1, 65) gives "not available", while (2, 0) and (0, 114)
// both give "". Both rows list exactly kTranslationEntries texts. If the constant grew without new
// texts being added, the language would fill the tail with null pointers, and those would be
// returned.
const char* TranslationText(int language, int entry) {
    if (language < 0 || language >= kLanguageCount || entry < 0 || entry >= kTranslationEntries)
        return "";
    // To add a text, append it at the same index in both rows and raise kTranslationEntries.
    // Inserting it in the middle would shift every later index, including the month names and
    // entry 65 used by DateText.
    return kTexts[language][entry];
}
