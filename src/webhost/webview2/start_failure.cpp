#include "webhost/webview2/start_failure.hpp"

#include "base/product.hpp"
#include "webhost/webview2/runtime_loader.hpp"

namespace nimbo::webhost::webview2 {

std::string start_failure_text(HRESULT result) {
    switch (result) {
        case HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND):
        case HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND):
            return std::string(missing_runtime_text);
        case E_ACCESSDENIED:
            return "Лаунчер не має доступу до своєї папки даних (%LOCALAPPDATA%\\" +
                   std::string(base::identifier) +
                   ").\n\n"
                   "Перевірте, чи ваш обліковий запис Windows може змінювати цю папку, "
                   "і запустіть лаунчер знову.";
        case HRESULT_FROM_WIN32(ERROR_INVALID_STATE):
        case HRESULT_FROM_WIN32(ERROR_BUSY):
            return "Попередній запуск лаунчера ще не завершився.\n\n"
                   "Зачекайте кілька секунд і запустіть лаунчер знову.";
        default:
            return "Не вдалося запустити вікно лаунчера (код " + hresult_text(result) +
                   ").\n\n"
                   "Перезапустіть комп’ютер і спробуйте знову. Якщо не допоможе, надішліть "
                   "розробникам журнали з папки лаунчера.";
    }
}

bool profile_still_held(HRESULT result) {
    return result == HRESULT_FROM_WIN32(ERROR_INVALID_STATE) ||
           result == HRESULT_FROM_WIN32(ERROR_BUSY);
}

}  // namespace nimbo::webhost::webview2
