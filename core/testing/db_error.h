#pragma once
// Runs a call that must fail with a DbException and hands the exception back for its message and cause to
// be checked; any other outcome fails the test.

#include <gtest/gtest.h>

#include <exception>

#include "core/errors/errors.h"

namespace tesvar::testing {

template <class F>
DbException dbErrorOf(F&& call) {
    try {
        call();
    } catch (const DbException& e) {
        return e;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected exception type: " << e.what();
        return DbException("wrong type");
    }
    ADD_FAILURE() << "no exception";
    return DbException("none");
}

}  // namespace tesvar::testing
