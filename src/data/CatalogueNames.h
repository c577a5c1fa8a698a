/*
 * Gives every catalogue table and field name a compile-time CatalogueName constant by expanding
 * the two X-macro lists through KV_CATALOGUE_NAME, table names into namespace tables and field
 * names into namespace fields. Each constant holds only a pointer to a UTF-16 string literal and
 * its length, so defining it allocates nothing. Turning it into a QString wraps the literal's
 * storage instead of copying it, and a view is available without making any QString. The literals
 * have static storage, so every QString or view made from a constant stays valid for the whole
 * program.
 */
#pragma once

// The names of the catalogue's tables and fields as constants, so that a
// misspelt name does not compile. The values are the catalogue's own
// spellings, odd ones included (`Catagory`, `PhotograherID`,
// `StorageLocationDescriptio`), and so are the constants' names. Every table
// of CatalogueSchema.cpp is in KV_CATALOGUE_TABLES and every field (stored,
// or shown from another table) in KV_CATALOGUE_FIELDS; a field added to the
// schema is added here too (tests/data/test_catalogue_names.cpp checks both
// ways).

#include <QString>
#include <QStringView>

#include <cstddef>

namespace kv::data {

// A table or field name. Converts to QString without copying the text, so
// it goes wherever a name is taken as `const QString&`.
class CatalogueName {
public:
    // Only a char16_t array reference binds here, so N counts the literal's terminating null and N
    // - 1 is the text length: u"User" gives N = 5 and a size of 4.
    template <std::size_t N>
    constexpr CatalogueName(const char16_t (&text)[N])
        : m_text(text)
        , m_size(N - 1)
    {
    }
    // QString::fromRawData points the string at m_text without copying. This holds up only because
    // the constructor is given string literals, whose storage outlives every QString made from
    // them. Writing to the returned QString makes Qt detach into a copy of its own.
    operator QString() const { return QString::fromRawData(reinterpret_cast<const QChar*>(m_text), m_size); }
    // The same conversion as a named call, for places where the implicit conversion is not
    // applied, such as auto or template deduction.
    QString toString() const { return *this; }
    // Usable in constant expressions, and no QString is built.
    constexpr QStringView view() const { return QStringView(m_text, m_size); }

private:
    // Points at the literal's first character and is never owned or freed.
    const char16_t* m_text;
    // Character count without the terminating null.
    qsizetype m_size;
};

// clang-format off
#define KV_CATALOGUE_TABLES(X) \
    X(Settings) X(Update) X(Security) X(User) X(Place) X(Catagory) X(Person) X(Rating) X(MediaType) \
    X(StorageLocation) X(RatingList) X(PictureInfo) X(PicturePeople) X(SubCatagory) X(Album) X(AlbumList) X(Search) \
    X(PersonGroup) X(FileExtensions)

// Each X(name) entry becomes one constant, with the argument serving both as the C++ identifier
// and, stringized, as its text. An entry must therefore be a valid identifier spelt exactly as the
// catalogue stores it.
#define KV_CATALOGUE_FIELDS(X) \
    X(DisableLogin) X(AutoLogin) X(ShowPreview) X(FTPPassive) X(ShowOnTop) X(ProgramSoundEnabled) X(PreviewSizeX) \
    X(PreviewSizeY) X(DefaultPlaceID) X(DefaultCatagoryID) X(DefaultPhotographerID) X(DefaultRatingID) \
    X(DefaultMediaTypeID) X(DefaultStorageLocationID) X(DefaultAlbumID) X(FTPPort) X(ShowBackground) \
    X(ShowInterval) X(ShowMinutes) X(ShowMaxSize) X(BackgroundBitmap) X(EncryptionKey) X(CalDirectory) \
    X(PreviewDir) X(DefaultIndexTemplate) X(DefaultDetailTemplate) X(GenerateLocation) X(ImageDirectory) X(FTPSite) \
    X(FTPUserName) X(FTPPassword) X(FTPLocation) X(ExtraFiles) X(AddressTemplate) X(BirthdayTemplate) \
    X(PersonTemplate) X(ProductID) X(Sequance) X(QueryStatement) X(SecurityID) X(SecurityDescription) X(Supervisor) \
    X(EnforceRating) X(UserID) X(LoginName) X(UserName) X(UserPassword) X(PersonID) X(PersonDescription) \
    X(GroupType) X(Birthdate) X(DeathDate) X(PersonModifiedBy) X(PersonModifiedDate) X(PersonComments) \
    X(PersonPicture) X(Address1) X(Address2) X(City) X(State) X(Country) X(ZipCode) X(HomePhone) X(WorkPhone) \
    X(CellPhone) X(Email) X(WebPage) X(PersonCommentsChar) X(MediaTypeID) X(MediaTypeDescription) X(ShowFileName) \
    X(ShowSlide) X(ShowPicture) X(ShowTimeIndex) X(ShowDiscLabel) X(ShowPage) X(RemovableMedia) \
    X(MediaTypeComments) X(MediaTypeCommentsChar) X(MediaTypeModifedBy) X(MediaTypeModifiedDate) \
    X(StorageLocationID) X(MediaType) X(StorageLocationDescriptio) X(Directory) X(DiscLabel) X(Tray) X(Book) \
    X(Shelve) X(LocaitonWhereStored) X(StorageLocationModifiedBy) X(StorageLocaitonModifiedDa) \
    X(StorageLocationComments) X(StorageLocationCommentsCh) X(RatingID) X(PictureID) X(PictureDescription) \
    X(DateTaken) X(PlaceID) X(CatagoryID) X(SubCatagoryID) X(PhotograherID) X(FileName) X(PictureLocation) X(Slide) \
    X(PageName) X(TimeIndex) X(TimeLength) X(RotateImage) X(PreviewAvailable) X(ImageSizeX) X(ImageSizeY) \
    X(PictureComments) X(PictureCommentsChar) X(PictureModifiedBy) X(PictureModifiedDate) X(PicturePeopleID) \
    X(PicturePeopleModifedBy) X(PicturePeopleModifedDate) X(PicturePeopleComments) X(PicturePeopleCommentsChar) \
    X(SubCatagoryDescription) X(SubCatagoryModifiedBy) X(SubCatagoryModifiedDate) X(SubCatagoryComments) \
    X(SubCatagoryCommentsChar) X(AlbumID) X(AlbumDescription) X(AlbumIndexTemplate) X(AlbumDetailTemplate) \
    X(AlbumComments) X(AlbumCommentsChar) X(AlbumModifiedBy) X(AlbumModifiedDate) X(AlbumListID) X(AlbumPictureID) \
    X(AlbumListModifiedBy) X(AlbumListModifiedDate) X(SearchID) X(SearchDescription) X(SearchType) X(SearchData) \
    X(SearchComments) X(SearchCommentsChar) X(SearchModifiedBy) X(SearchModifiedDate) X(FileExtensionID) \
    X(FileExtensionDescription) X(FileExtensionAllowDelete) X(IsVideoExtension) X(FileExtensionComments) \
    X(FileExtensionModifiedBy) X(FileExtensionModifiedDate) X(PlaceDescription) X(PlaceComments) \
    X(PlaceCommentsChar) X(PlaceModifiedBy) X(PlaceModifiedDate) X(CatagoryDescription) X(CatagoryComments) \
    X(CatagoryCommentsChar) X(CatagoryModifiedBy) X(CatagoryModifiedDate) X(RatingDescription) X(RatingComments) \
    X(RatingCommentsChar) X(RatingModifedBy) X(RatingModifedDate) X(PersonGroupID) X(PersonGroupDescription) \
    X(PersonGroupComments) X(PersonGroupCommentsChar) X(PersonGroupModifiedBy) X(PersonGroupModifiedDate) \
    X(CanModifySettings) X(CanViewSettings) X(CanAddUsers) X(CanPackDatabase) X(CanViewSecurity) X(CanAddPicture) \
    X(CanEditPicture) X(CanDeletePicture) X(CanCopyPictures) X(CanAddPlace) X(CanEditPlace) X(CanDeletePlace) \
    X(CanAddPerson) X(CanEditPerson) X(CanDeletePerson) X(CanAddCatatory) X(CanEditCatagory) X(CanDeleteCatagory) \
    X(CanAddSubCat) X(CanEditSubCat) X(CanDeleteSubCat) X(CanAddRating) X(CanEditRating) X(CanDeleteRating) \
    X(CanAddMedia) X(CanEditMedia) X(CanDeleteMedia) X(CanAddStorageLoc) X(CanEditStorageLoc) \
    X(CanDeleteStorageLoc) X(CanMoveLocations) X(CanViewModified) X(CanAddAlbum) X(CanEditAlbum) X(CanDeleteAlbum) \
    X(CanSaveSearch) X(CanEditSearch) X(CanDeleteSearch) X(CanImport) X(CanExport) X(CanUploadHTML) X(CanAddGroup) \
    X(CanEditGroup) X(CanDeleteGroup) X(PersonName) X(CatDescription) X(DetailPictureSize) X(UserPasswordHash)
// clang-format on

#define KV_CATALOGUE_NAME(name) inline constexpr CatalogueName name = u"" #name;

namespace tables {
// X(Settings) expands to an inline constexpr CatalogueName Settings initialised with u""
// "Settings". The empty u-prefixed literal makes the concatenated literal char16_t, so the array
// constructor above applies.
KV_CATALOGUE_TABLES(KV_CATALOGUE_NAME)
}  // namespace tables

namespace fields {
// A separate namespace lets a name be both a table and a field without clashing: MediaType appears
// in both lists, as tables::MediaType and fields::MediaType.
KV_CATALOGUE_FIELDS(KV_CATALOGUE_NAME)
}  // namespace fields

#undef KV_CATALOGUE_NAME

}  // namespace kv::data
