/*
 * Dialog pages start at 300 by 200 and answer mrOk at once.
 */
#include "report/dialogs.h"

namespace fr {

TfrxDialogPage::TfrxDialogPage() { SetBounds(0, 0, 300, 200); }

int TfrxDialogPage::ShowModal() {
  ModalResult = mrOk;
  return ModalResult;
}

}  // namespace fr
