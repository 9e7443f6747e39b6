#ifndef ARDELINK_PYTHON_ANSWER_RECORD_H
#define ARDELINK_PYTHON_ANSWER_RECORD_H

#include <pybind11/pybind11.h>

#include "ardelink/record.h"

namespace ardelink::python {

// The fields of ardelink.Answer, in its order, from the record of a lookup:
// the organisation in the language the caller chose. Needs the GIL.
pybind11::tuple AnswerTuple(const Record& record, bool english);

}  // namespace ardelink::python

#endif
