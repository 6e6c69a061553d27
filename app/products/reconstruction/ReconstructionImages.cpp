/*
 * Builds one record for each image the document can find, in image order, and keeps two parallel
 * lists: one owns the records, the other holds plain pointers to them.
 */
#include "app/products/reconstruction/ReconstructionImages.h"

#include "app/project/CLadrimoDoc.h"
#include "app/project/CVorlImage.h"

CReconstructionImages::CReconstructionImages(const CLadrimoDoc& document) {
  for (INT_PTR i = 0; i < document.m_ImageOrder.GetSize(); ++i) {
    CVorlImage* image = document.FindImage(document.m_ImageOrder[i]);
    if (!image) continue;
    auto record = std::make_unique<imageStruct>();
    record->name = image->m_Name;
    record->path = image->m_Path;
    // Satellite images keep the passport and orientation fields as make_unique left them.
    if (!image->IsSatellite()) {
      record->pPassport = image->m_pPassport;
      record->pOrientation = &image->m_Orientation;
      record->orientation = image->m_Orientation;
    }
    record->rpcInfo = image->m_RpcInfo;
    record->hRpc = image->m_hRpcTransformer;
    record->score = 0.0;
    record->hFootprint = 0;
    // The index counts every entry of the image order, found or not.
    record->index = static_cast<int32_t>(i);
    record->width = image->m_Width;
    record->height = image->m_Height;
    // The pointer stays valid as m_Records grows, since only the unique_ptr moves, not the record.
    m_Pointers.Add(record.get());
    m_Records.push_back(std::move(record));
  }
}

CReconstructionImages::~CReconstructionImages() = default;
