/*
 * Holds the service screen's Russian and English texts and questions, and the small conversions
 * behind its interval and ramp controls. Text and Question look an entry up by language row and
 * turn each "\r\n" into "\n". IntervalDays and IntervalPosition map track positions 1..10 to day
 * counts and back through two parallel tables, and IntervalText picks the caption of a position.
 * SlopePosition and SlopeValue convert between the stored 10000 / seconds value and seconds.
 * CommaNumber formats a number with a decimal comma.
 */
#include "ui/screens/settings/ServiceTexts.h"

#include <array>

namespace service {

namespace {

// Entries 18..41 are the captions of the page, kept Russian in both languages (only 41
// has an English form); the labels use the form's own captions.
const char* const kTexts[2][kServiceTexts] = {
    {"Ошибка",
     "Ошибка",
     "Неудача! Лимит ошибок!",
     "Неудача! Нет визора!",
     "Потеряна связь с устройством\r\nUSB_KRX",
     "Утеряна связь со светильником",
     "Параметры",
     "Графики",
     "1 мес.",
     "2 мес.",
     "3 мес.",
     "4 мес.",
     "5 мес.",
     "6 мес.",
     "9 мес.",
     "1 год",
     "1,5 года",
     "2 года",
     "Зависимость мощности от яркости (матрица 1)",
     "Зависимость мощности от яркости (матрица 2)",
     "Компенсация деградации",
     "Зависимость яркости от температуры",
     "Загрузить",
     "Сохранить",
     "Восстановить",
     "Назад",
     "Считать",
     "Минимальная мощность",
     "Критическая температура",
     "Температура выключения",
     "Время включения",
     "Период ТО",
     "Калибровка счетчиков потребленной мощности, W",
     "Углы восхода и заката, °",
     "Настройки фотодатчика",
     "Уровень минимальной освещенности, lx",
     "Уровень нормальной освещенности, lx",
     "Окно подстройки, %",
     "Затемнение стекла фотодатчика, lx",
     "Разрешить выключение светильника",
     "Работа с журналом событий и подсчета потребленной мощности",
     "Очистить",
     "Указанный файл\r\nуже существует!\r\nЗаменить?",
     "Указанный файл\r\nне существует",
     "Выбранный файл поврежден",
     "Профиль Мощность-Яркость|*.qspl",
     "Профиль Деградации|*.qscd",
     "Профиль Световой поток - Температура|*.qslt"},
    {"Error",
     "Error",
     "Error limit is reached",
     "Error visible form is destroyed",
     "Lost USB\r\ntransceiver connection",
     "Lost Lamp\r\nconnection",
     "Parameters",
     "Curves",
     "1 month",
     "2 months",
     "3 months",
     "4 months",
     "5 months",
     "6 months",
     "9 months",
     "1 year",
     "1,5 years",
     "2 yesrs",
     "Зависимость мощности от яркости (матрица 1)",
     "Зависимость мощности от яркости (матрица 2)",
     "Компенсация деградации",
     "Зависимость яркости от температуры",
     "Загрузить",
     "Сохранить",
     "Восстановить",
     "Назад",
     "Считать",
     "Минимальная мощность",
     "Критическая температура",
     "Температура выключения",
     "Время включения",
     "Период ТО",
     "Калибровка счетчиков потребленной мощности, W",
     "Углы восхода и заката, °",
     "Настройки фотодатчика",
     "Уровень минимальной освещенности, lx",
     "Уровень нормальной освещенности, lx",
     "Окно подстройки, %",
     "Затемнение стекла фотодатчика, lx",
     "Разрешить выключение светильника",
     "Работа с журналом событий и подсчета потребленной мощности",
     "Clear",
     "File already exists!\r\nOverwrite it?",
     "File does not exist",
     "The selected file is damaged",
     "Профиль Мощность-Яркость|*.qspl",
     "Профиль Деградации|*.qscd",
     "Профиль Световой поток - Температура|*.qslt"},
};

// Row 0 is Russian and row 1 English; the columns follow the ServiceQuestion order: clear journal,
// restore parameters, restore curves.
const char* const kQuestions[2][3] = {
    {"Очистить журнал событий\r\nсветильника? Записи\r\nбудут удалены навсегда.",
     "Восстановить заводские\r\nсервисные параметры?", "Восстановить заводские\r\nкривые?"},
    {"Clear the lamp's event journal?\r\nIts records are deleted\r\nfor good.",
     "Restore the factory\r\nservice parameters?", "Restore the factory\r\ncurves?"},
};

// Days of positions 1..10, indexed by position - 1: position 8 gives kDays[7] = 365.
constexpr std::array<int, 10> kDays = {30, 60, 90, 120, 150, 180, 270, 365, 548, 730};
// The first received day count shown at each position (position 1 also below 60).
constexpr std::array<int, 10> kShownFrom = {0, 60, 90, 120, 150, 180, 270, 365, 548, 730};

// Decodes UTF-8 and turns the CR-LF pairs of the tables into single "\n" breaks, so a label breaks
// the line once.
QString Lines(const char* t) {
    return QString::fromUtf8(t).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

QString Text(int language, int entry) {
    // A language other than 0 or 1, or an entry outside 0..47, gives an empty string and never
    // reads past the table.
    if (language < 0 || language > 1 || entry < 0 || entry >= kServiceTexts) return {};
    return Lines(kTexts[language][entry]);
}

QString Question(int language, ServiceQuestion q) {
    // Any language but 0 takes the English row, and the question value is used directly as the
    // column.
    return Lines(kQuestions[language == 0 ? 0 : 1][static_cast<int>(q)]);
}

int IntervalDays(int position) {
    // Positions 0, 1, 11 and every other value outside 2..10 give kDays[0] = 30; position 3 gives
    // kDays[2] = 90.
    return position >= 2 && position <= 10 ? kDays[static_cast<size_t>(position - 1)] : kDays[0];
}

int IntervalPosition(int days) {
    // Because the thresholds rise, keeping the last one reached gives the highest position whose
    // threshold is at most days: 100 reaches 0, 60 and 90 but not 120, so the result is position
    // 3. Any count below 60, negatives included, stays at 1.
    int position = 1;
    for (size_t i = 0; i < kShownFrom.size(); ++i)
        if (days >= kShownFrom[i]) position = static_cast<int>(i) + 1;
    return position;
}

QString IntervalText(int language, int position) {
    // Clamped the same way as IntervalDays; position 1 is entry 8 and position 10 is entry 17.
    if (position < 2 || position > 10) position = 1;
    return Text(language, static_cast<int>(ServiceText::FirstInterval) + position - 1);
}

int SlopePosition(uint16_t value) {
    // Integer division, so the round trip can drift: a stored 500 shows 20 seconds, and a stored
    // 3000 shows 3, which SlopeValue writes back as 3333.
    return value == 0 ? 0 : 10000 / value;
}

uint16_t SlopeValue(int position) {
    // Zero and negative positions mean no ramp and store 0; position 20 stores 500, and position 1
    // stores 10000, which still fits 16 bits.
    return position <= 0 ? 0 : static_cast<uint16_t>(10000 / position);
}

QString CommaNumber(double v, int decimals) {
    // For example 1.5 with two decimals gives "1,50".
    return QString::number(v, 'f', decimals).replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace service
