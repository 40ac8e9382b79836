// standin_inputs.h - inputs for calls of every export with the real
// stand-in sibling libraries: images of two root storages (one bottom-up),
// windows into them that overlap, touch or lie apart, an unbound image, and
// records that the standard-types library refuses or that push the address
// arithmetic to its limits.  Built once; every call only reads them.
#ifndef TEQIP_TESTS_STANDIN_INPUTS_H
#define TEQIP_TESTS_STANDIN_INPUTS_H

#include <gtest/gtest.h>

#include <climits>
#include <utility>
#include <vector>

#include "all_exports.h"
#include "teqimg.h"

namespace all_exports {

class StandinInputs {
public:
    StandinInputs() {
        teqimg_image *rootA = make(teqimg_image_create(32, 24, 4, 1, &scratch_));
        teqimg_image *rootB = make(teqimg_image_create(40, 16, 1, 0, &scratch_));
        const int32_t windows[][6] = {
            // root, column, row, width, height, origin
            {0, 0, 0, 10, 10, 0},  {0, 5, 5, 10, 10, 3}, {0, 0, 0, 10, 10, 0},
            {0, 20, 12, 8, 8, -2}, {1, 2, 2, 12, 6, 1},  {1, 10, 2, 12, 6, 1},
        };
        for (const auto &w : windows) {
            teqimg_image *image = make(teqimg_image_createWindow(w[0] == 0 ? rootA : rootB, w[1],
                                                                 w[2], w[3], w[4], &scratch_));
            EXPECT_EQ(teqimg_image_setOrigin(image, w[5], w[5]), 0);
            windowConst record{};
            EXPECT_EQ(teqimg_windowConst_init(&record, image), 0);
            records_.push_back(record);
        }
        make(teqimg_image_createUnbound(6, 6, &scratch_));
        windowConst extreme{};
        extreme.width = INT32_MAX;
        extreme.height = 3;
        extreme.x = INT32_MIN;
        extreme.y = -7;
        extreme.rootX = INT32_MAX;
        extreme.rootY = INT32_MIN;
        extreme.pitch = INT32_MIN;
        extreme.pelSize = INT32_MAX;
        extreme.firstPel = UINT64_MAX - 5;
        records_.push_back(extreme);
        windowConst negative = records_[0];
        negative.width = -1;  // the standard-types library refuses it
        records_.push_back(negative);
    }
    ~StandinInputs() {
        for (teqimg_image *image : images_) teqimg_image_free(image);
    }
    StandinInputs(const StandinInputs &) = delete;
    StandinInputs &operator=(const StandinInputs &) = delete;

    // Calls of every export over rotating choices of records and images.
    std::vector<std::pair<Export, Inputs>> cases() const {
        std::vector<std::pair<Export, Inputs>> all;
        const size_t nRecords = records_.size();
        const size_t nImages = images_.size();
        for (Export e : all_exports::everyExport) {
            for (size_t c = 0; c < 3 * nRecords; ++c) {
                Inputs in{};
                for (size_t k = 0; k < 6; ++k)
                    in.windows[k] = &records_[(c + k * (c / nRecords + 1)) % nRecords];
                for (size_t k = 0; k < 3; ++k) in.images[k] = images_[(c + 2 * k) % nImages];
                in.sourceCount = c % 7 == 6 ? 3 : 2;
                all.emplace_back(e, in);
            }
        }
        return all;
    }

private:
    teqimg_image *make(int32_t status) {
        EXPECT_EQ(status, 0);
        images_.push_back(scratch_);
        return scratch_;
    }
    teqimg_image *scratch_ = nullptr;
    std::vector<teqimg_image *> images_;
    std::vector<windowConst> records_;
};

}  // namespace all_exports

#endif
