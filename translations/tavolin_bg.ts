<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="bg_BG">
    <context>
        <name>Browser</name>
        <message>
            <source>Study</source>
            <translation>Изследване</translation>
        </message>
        <message>
            <source>Series</source>
            <translation>Серия</translation>
        </message>
        <message>
            <source>DICOM CD Contents</source>
            <translation>Съдържание на DICOM диска</translation>
        </message>
        <message>
            <source>Image</source>
            <translation>Изображение</translation>
        </message>
        <message>
            <source>Structured report</source>
            <translation>Структуриран доклад</translation>
        </message>
        <message>
            <source>Key images</source>
            <translation>Ключови изображения</translation>
        </message>
        <message>
            <source>Presentation state</source>
            <translation>Състояние на представяне</translation>
        </message>
        <message>
            <source>PDF document</source>
            <translation>PDF документ</translation>
        </message>
        <message>
            <source>CDA document</source>
            <translation>CDA документ</translation>
        </message>
        <message>
            <source>ECG</source>
            <translation>ЕКГ</translation>
        </message>
        <message>
            <source>Waveform</source>
            <translation>Крива</translation>
        </message>
        <message>
            <source>Segmentation</source>
            <translation>Сегментация</translation>
        </message>
        <message>
            <source>RT structure set</source>
            <translation>RT набор от структури</translation>
        </message>
        <message>
            <source>Other object</source>
            <translation>Друг обект</translation>
        </message>
        <message>
            <source>Key Images: </source>
            <translation>Ключови изображения: </translation>
        </message>
        <message>
            <source>all %1 images missing</source>
            <translation>липсват всичките %1 изображения</translation>
        </message>
        <message>
            <source>%1 missing</source>
            <translation>%1 липсват</translation>
        </message>
        <message>
            <source>1 key image</source>
            <translation>1 ключово изображение</translation>
        </message>
        <message>
            <source>%1 key images</source>
            <translation>%1 ключови изображения</translation>
        </message>
        <message>
            <source>Presentation: </source>
            <translation>Представяне: </translation>
        </message>
        <message>
            <source>axial</source>
            <translation>аксиален</translation>
        </message>
        <message>
            <source>coronal</source>
            <translation>коронален</translation>
        </message>
        <message>
            <source>sagittal</source>
            <translation>сагитален</translation>
        </message>
        <message>
            <source>stack %1</source>
            <translation>стек %1</translation>
        </message>
    </context>
    <context>
        <name>CAboutDlg</name>
        <message>
            <source>About Tavolin</source>
            <translation>За Tavolin</translation>
        </message>
        <message>
            <source>Tavolin Version </source>
            <translation>Tavolin, версия </translation>
        </message>
        <message>
            <source>A viewer for DICOM interchange media.</source>
            <translation>Програма за преглед на DICOM носители.</translation>
        </message>
    </context>
    <context>
        <name>CChildFrame</name>
        <message>
            <source>Information</source>
            <translation>Информация</translation>
        </message>
        <message>
            <source>Can not synchronize when reference plane is active or only one series is visualized!</source>
            <translation>Не може да се синхронизира, когато е включена референтната равнина или е показана само една серия!</translation>
        </message>
    </context>
    <context>
        <name>CCineFrameRateSetupDlg</name>
        <message>
            <source>Cine Frame Rate Setup</source>
            <translation>Скорост на кинопрожекцията</translation>
        </message>
        <message>
            <source>&amp;Frame Rate       (frames per second ) :</source>
            <translation>&amp;Скорост       (кадъра в секунда) :</translation>
        </message>
    </context>
    <context>
        <name>CDICOMDIRBrowser</name>
        <message>
            <source>DICOM CD Browser</source>
            <translation>Преглед на DICOM диска</translation>
        </message>
        <message>
            <source>DICOM CD Contents</source>
            <translation>Съдържание на DICOM диска</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Отказ</translation>
        </message>
        <message>
            <source>No DICOM media found: use Open Media...</source>
            <translation>Не е намерен DICOM носител: използвайте „Отваряне на носител...“</translation>
        </message>
        <message>
            <source>Error!</source>
            <translation>Грешка!</translation>
        </message>
        <message>
            <source>Can't open the PDF file!</source>
            <translation>PDF файлът не може да бъде отворен!</translation>
        </message>
        <message>
            <source>Missing: %1</source>
            <translation>Липсва: %1</translation>
        </message>
        <message>
            <source>Draw &amp;reference plane</source>
            <translation>&amp;Референтна равнина</translation>
        </message>
        <message>
            <source>&amp;Split View</source>
            <translation>Разделен &amp;изглед</translation>
        </message>
        <message>
            <source>&amp;View</source>
            <translation>&amp;Преглед</translation>
        </message>
        <message>
            <source>Co&amp;mpare</source>
            <translation>&amp;Сравняване</translation>
        </message>
        <message>
            <source>View &amp;PDF</source>
            <translation>Преглед на PD&amp;F</translation>
        </message>
        <message>
            <source>&amp;Open Media...</source>
            <translation>&amp;Отваряне на носител...</translation>
        </message>
    </context>
    <context>
        <name>CExportCineDlg</name>
        <message>
            <source>Export Cine</source>
            <translation>Износ на кинопрожекция</translation>
        </message>
        <message>
            <source>The frames of the active image</source>
            <translation>Кадрите на активното изображение</translation>
        </message>
        <message>
            <source>Every image of the series</source>
            <translation>Всички изображения на серията</translation>
        </message>
        <message>
            <source> frames per second</source>
            <translation> кадъра в секунда</translation>
        </message>
        <message>
            <source>A name ending in .mp4 (H.264) or .gif (animated GIF)</source>
            <translation>Име, завършващо на .mp4 (H.264) или .gif (анимиран GIF)</translation>
        </message>
        <message>
            <source>There is no image to export.</source>
            <translation>Няма изображение за износ.</translation>
        </message>
        <message>
            <source>Writing the video...</source>
            <translation>Записване на видеото...</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Отказ</translation>
        </message>
        <message>
            <source>With the &amp;overlay text</source>
            <translation>С &amp;текста върху изображението</translation>
        </message>
        <message>
            <source>&amp;Export:</source>
            <translation>&amp;Износ:</translation>
        </message>
        <message>
            <source>&amp;Rate:</source>
            <translation>&amp;Скорост:</translation>
        </message>
        <message>
            <source>&amp;File (.mp4 or .gif):</source>
            <translation>&amp;Файл (.mp4 или .gif):</translation>
        </message>
    </context>
    <context>
        <name>CExportImageDlg</name>
        <message>
            <source>Export Image</source>
            <translation>Износ на изображение</translation>
        </message>
        <message>
            <source>The active cell</source>
            <translation>Активната клетка</translation>
        </message>
        <message>
            <source>All cells of the window</source>
            <translation>Всички клетки на прозореца</translation>
        </message>
        <message>
            <source>Every image of the series</source>
            <translation>Всички изображения на серията</translation>
        </message>
        <message>
            <source>As shown</source>
            <translation>Както е показано</translation>
        </message>
        <message>
            <source>Clean: the image in its window, no text</source>
            <translation>Чисто: изображението в своя прозорец, без текст</translation>
        </message>
        <message>
            <source>The image's own size</source>
            <translation>Собственият размер на изображението</translation>
        </message>
        <message>
            <source>Folder of the Pictures</source>
            <translation>Папка за картините</translation>
        </message>
        <message>
            <source>(series and image numbers)</source>
            <translation>(номера на серия и изображение)</translation>
        </message>
        <message>
            <source>There is no image to export.</source>
            <translation>Няма изображение за износ.</translation>
        </message>
        <message>
            <source>The folder %1 cannot be made.</source>
            <translation>Папката %1 не може да бъде създадена.</translation>
        </message>
        <message>
            <source>The file %1 cannot be written.</source>
            <translation>Файлът %1 не може да бъде записан.</translation>
        </message>
        <message>
            <source>&amp;Browse...</source>
            <translation>Из&amp;бор...</translation>
        </message>
        <message>
            <source>&amp;Export:</source>
            <translation>&amp;Износ:</translation>
        </message>
        <message>
            <source>&amp;Format:</source>
            <translation>&amp;Формат:</translation>
        </message>
        <message>
            <source>JPEG &amp;quality:</source>
            <translation>&amp;Качество на JPEG:</translation>
        </message>
        <message>
            <source>&amp;Picture:</source>
            <translation>Ка&amp;ртина:</translation>
        </message>
        <message>
            <source>Si&amp;ze:</source>
            <translation>Ра&amp;змер:</translation>
        </message>
        <message>
            <source>F&amp;older:</source>
            <translation>&amp;Папка:</translation>
        </message>
        <message>
            <source>File &amp;name:</source>
            <translation>И&amp;ме на файла:</translation>
        </message>
    </context>
    <context>
        <name>CExportMediaDlg</name>
        <message>
            <source>Export Media</source>
            <translation>Износ на носител</translation>
        </message>
        <message>
            <source>The whole media</source>
            <translation>Целият носител</translation>
        </message>
        <message>
            <source>The patient of the active window</source>
            <translation>Пациентът на активния прозорец</translation>
        </message>
        <message>
            <source>The study of the active window</source>
            <translation>Изследването на активния прозорец</translation>
        </message>
        <message>
            <source>The series of the active window (Series# %1)</source>
            <translation>Серията на активния прозорец (Series# %1)</translation>
        </message>
        <message>
            <source> days</source>
            <translation> дни</translation>
        </message>
        <message>
            <source>Added to every date of the copy; 0 keeps the dates</source>
            <translation>Добавя се към всяка дата на копието; 0 запазва датите</translation>
        </message>
        <message>
            <source>The copy gets its own DICOMDIR and opens in any DICOM disc reader. Anonymised, it keeps no names, identifiers, addresses or private data; images whose pixels carry burned-in text are listed after the copy.</source>
            <translation>Копието получава собствен DICOMDIR и се отваря с всяка програма за DICOM дискове. Анонимизирано, то не съдържа имена, идентификатори, адреси или частни данни; изображенията с вграден в пикселите текст се изброяват след копирането.</translation>
        </message>
        <message>
            <source>Choose the folder the copy is written to.</source>
            <translation>Изберете папката, в която да се запише копието.</translation>
        </message>
        <message>
            <source>Folder of the Copy</source>
            <translation>Папка за копието</translation>
        </message>
        <message>
            <source>Copying the media...</source>
            <translation>Копиране на носителя...</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Отказ</translation>
        </message>
        <message>
            <source>The copy could not be made in %1.</source>
            <translation>Копието не може да бъде направено в %1.</translation>
        </message>
        <message>
            <source>%1 files were copied to %2.</source>
            <translation>%1 файла бяха копирани в %2.</translation>
        </message>
        <message>
            <source>%1 files could not be copied.</source>
            <translation>%1 файла не можаха да бъдат копирани.</translation>
        </message>
        <message>
            <source>These images are marked as having text burned into their pixels, which may show the patient's identity; check them before the copy leaves:</source>
            <translation>Тези изображения са отбелязани като съдържащи текст, вграден в пикселите, който може да разкрие самоличността на пациента; проверете ги, преди копието да бъде предадено:</translation>
        </message>
        <message>
            <source>&amp;Browse...</source>
            <translation>Из&amp;бор...</translation>
        </message>
        <message>
            <source>&amp;Anonymise</source>
            <translation>&amp;Анонимизиране</translation>
        </message>
        <message>
            <source>&amp;Copy:</source>
            <translation>&amp;Копие:</translation>
        </message>
        <message>
            <source>&amp;To an empty folder or a .zip file:</source>
            <translation>&amp;В празна папка или .zip файл:</translation>
        </message>
        <message>
            <source>&amp;Pseudonym:</source>
            <translation>&amp;Псевдоним:</translation>
        </message>
        <message>
            <source>&amp;Shift dates by:</source>
            <translation>&amp;Изместване на датите с:</translation>
        </message>
    </context>
    <context>
        <name>CGridConfigDlg</name>
        <message>
            <source>Grid Configurator</source>
            <translation>Настройка на мрежата</translation>
        </message>
        <message>
            <source>Enter an integer between %1 and %2.</source>
            <translation>Въведете цяло число между %1 и %2.</translation>
        </message>
        <message>
            <source>Enter an integer.</source>
            <translation>Въведете цяло число.</translation>
        </message>
        <message>
            <source>&amp;Rows:</source>
            <translation>&amp;Редове:</translation>
        </message>
        <message>
            <source>&amp;Columns:</source>
            <translation>&amp;Колони:</translation>
        </message>
    </context>
    <context>
        <name>CHelpWindow</name>
        <message>
            <source>Tavolin Help</source>
            <translation>Помощ за Tavolin</translation>
        </message>
        <message>
            <source>Help page</source>
            <translation>Страница от помощта</translation>
        </message>
        <message>
            <source>Help navigation</source>
            <translation>Навигация в помощта</translation>
        </message>
        <message>
            <source>&amp;Back</source>
            <translation>&amp;Назад</translation>
        </message>
        <message>
            <source>Back (Alt+Left)</source>
            <translation>Назад (Alt+Left)</translation>
        </message>
        <message>
            <source>&amp;Forward</source>
            <translation>Н&amp;апред</translation>
        </message>
        <message>
            <source>Forward (Alt+Right)</source>
            <translation>Напред (Alt+Right)</translation>
        </message>
        <message>
            <source>F&amp;ind:</source>
            <translation>Т&amp;ърсене:</translation>
        </message>
        <message>
            <source>Search the guide</source>
            <translation>Търсене в ръководството</translation>
        </message>
        <message>
            <source>Find &amp;Previous</source>
            <translation>&amp;Предишно</translation>
        </message>
        <message>
            <source>Find &amp;Next</source>
            <translation>&amp;Следващо</translation>
        </message>
        <message>
            <source>  Not found</source>
            <translation>  Не е намерено</translation>
        </message>
    </context>
    <context>
        <name>CMainFrame</name>
        <message>
            <source>%1 Series# %2</source>
            <translation>%1 Series# %2</translation>
        </message>
    </context>
    <context>
        <name>CMprFrame</name>
        <message>
            <source> mm</source>
            <translation> mm</translation>
        </message>
        <message>
            <source>MIP</source>
            <translation>MIP</translation>
        </message>
        <message>
            <source>MinIP</source>
            <translation>MinIP</translation>
        </message>
        <message>
            <source>Average</source>
            <translation>Средно</translation>
        </message>
        <message>
            <source>Loading the volume...</source>
            <translation>Зареждане на обема...</translation>
        </message>
        <message>
            <source>&amp;Cancel</source>
            <translation>&amp;Отказ</translation>
        </message>
        <message>
            <source>S&amp;lab:</source>
            <translation>&amp;Слой:</translation>
        </message>
        <message>
            <source>&amp;Reset</source>
            <translation>&amp;Нулиране</translation>
        </message>
    </context>
    <context>
        <name>CObjectFrame</name>
        <message>
            <source>Referenced object</source>
            <translation>Свързан обект</translation>
        </message>
        <message>
            <source>The referenced image is not on this media.</source>
            <translation>Свързаното изображение не е на този носител.</translation>
        </message>
        <message>
            <source>The referenced object is not on this media.</source>
            <translation>Свързаният обект не е на този носител.</translation>
        </message>
        <message>
            <source>%1 %2 of %3 (instance %4)</source>
            <translation>%1 %2 от %3 (екземпляр %4)</translation>
        </message>
    </context>
    <context>
        <name>COpenMediaDlg</name>
        <message>
            <source>Open Media</source>
            <translation>Отваряне на носител</translation>
        </message>
        <message>
            <source>Open</source>
            <translation>Отваряне</translation>
        </message>
        <message>
            <source>&amp;Media:</source>
            <translation>&amp;Носител:</translation>
        </message>
        <message>
            <source>S&amp;hows:</source>
            <translation>&amp;Показва:</translation>
        </message>
        <message>
            <source>Folders, DICOMDIR files, ZIP files and disc images</source>
            <translation>Папки, файлове DICOMDIR, ZIP файлове и образи на дискове</translation>
        </message>
    </context>
    <context>
        <name>CPdfView</name>
        <message>
            <source>Previous Page</source>
            <translation>Предишна страница</translation>
        </message>
        <message>
            <source>Next Page</source>
            <translation>Следваща страница</translation>
        </message>
        <message>
            <source>Zoom In</source>
            <translation>Увеличаване</translation>
        </message>
        <message>
            <source>Zoom Out</source>
            <translation>Намаляване</translation>
        </message>
        <message>
            <source>Fit Width</source>
            <translation>По ширина</translation>
        </message>
        <message>
            <source>Whole Page</source>
            <translation>Цяла страница</translation>
        </message>
        <message>
            <source>Find</source>
            <translation>Търсене</translation>
        </message>
        <message>
            <source>Print...</source>
            <translation>Печат...</translation>
        </message>
        <message>
            <source>Open in the default viewer</source>
            <translation>Отваряне в програмата по подразбиране</translation>
        </message>
        <message>
            <source>Error!</source>
            <translation>Грешка!</translation>
        </message>
        <message>
            <source>Can't open the PDF file!</source>
            <translation>PDF файлът не може да бъде отворен!</translation>
        </message>
        <message>
            <source> Page %1 of %2 </source>
            <translation> Страница %1 от %2 </translation>
        </message>
    </context>
    <context>
        <name>CSeriesViewWidget</name>
        <message>
            <source>Series view</source>
            <translation>Изглед на серията</translation>
        </message>
        <message>
            <source>Annotation</source>
            <translation>Бележка</translation>
        </message>
        <message>
            <source>Text:</source>
            <translation>Текст:</translation>
        </message>
    </context>
    <context>
        <name>CTavolinApp</name>
        <message>
            <source>The interface will be shown in the language chosen when Tavolin is started again.</source>
            <translation>Интерфейсът ще се покаже на избрания език при следващото стартиране на Tavolin.</translation>
        </message>
        <message>
            <source>The help file %1 was not found.</source>
            <translation>Файлът с помощта %1 не е намерен.</translation>
        </message>
        <message>
            <source>Open Media</source>
            <translation>Отваряне на носител</translation>
        </message>
        <message>
            <source>Cannot open %1
%2</source>
            <translation>%1 не може да бъде отворен
%2</translation>
        </message>
        <message>
            <source>No DICOM files were found in it; some of its entries could not be read.</source>
            <translation>В него не са намерени DICOM файлове; някои от записите му не можаха да бъдат прочетени.</translation>
        </message>
        <message>
            <source>No DICOM files were found in it.</source>
            <translation>В него не са намерени DICOM файлове.</translation>
        </message>
    </context>
    <context>
        <name>CWaveformView</name>
        <message>
            <source> Speed </source>
            <translation> Скорост </translation>
        </message>
        <message>
            <source>Paper speed</source>
            <translation>Скорост на хартията</translation>
        </message>
        <message>
            <source>  Gain </source>
            <translation>  Усилване </translation>
        </message>
        <message>
            <source>Gain</source>
            <translation>Усилване</translation>
        </message>
        <message>
            <source>Zoom In</source>
            <translation>Увеличаване</translation>
        </message>
        <message>
            <source>Zoom Out</source>
            <translation>Намаляване</translation>
        </message>
        <message>
            <source>Actual Size</source>
            <translation>Действителен размер</translation>
        </message>
        <message>
            <source>Group %1%2 (%3 channels, %4 Hz)</source>
            <translation>Група %1%2 (%3 канала, %4 Hz)</translation>
        </message>
        <message>
            <source> Drag on the sheet to measure (Shift: time only)</source>
            <translation> Плъзнете по листа, за да измерите (Shift: само време)</translation>
        </message>
    </context>
    <context>
        <name>Media</name>
        <message>
            <source>It cannot be read as a ZIP file or a disc image.</source>
            <translation>Не може да бъде прочетен като ZIP файл или образ на диск.</translation>
        </message>
        <message>
            <source>No temporary folder can be made to read it.</source>
            <translation>Не може да се създаде временна папка за четенето му.</translation>
        </message>
        <message>
            <source>It holds more entries than a disc can.</source>
            <translation>Съдържа повече записи, отколкото може да побере един диск.</translation>
        </message>
        <message>
            <source>It expands to more than the space set aside for reading it.</source>
            <translation>Разархивиран, заема повече от отделеното за четенето му място.</translation>
        </message>
        <message>
            <source>There is no room to read it.</source>
            <translation>Няма място за четенето му.</translation>
        </message>
        <message>
            <source>No folder was named.</source>
            <translation>Не е посочена папка.</translation>
        </message>
        <message>
            <source>There is no such file or folder.</source>
            <translation>Няма такъв файл или папка.</translation>
        </message>
        <message>
            <source>It is neither a folder nor a DICOMDIR file.</source>
            <translation>Не е нито папка, нито файл DICOMDIR.</translation>
        </message>
        <message>
            <source>The folder cannot be read: </source>
            <translation>Папката не може да бъде прочетена: </translation>
        </message>
        <message>
            <source>Video stream cannot be decoded</source>
            <translation>Видеопотокът не може да бъде декодиран</translation>
        </message>
    </context>
    <context>
        <name>MediaScan</name>
        <message>
            <source>Stopping the scan of %1...</source>
            <translation>Спиране на претърсването на %1...</translation>
        </message>
        <message>
            <source>Reading the DICOM files in %1

%2 files read, %3 images found</source>
            <translation>Четене на DICOM файловете в %1

Прочетени файлове: %2, намерени изображения: %3</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Отказ</translation>
        </message>
        <message>
            <source>Open Media</source>
            <translation>Отваряне на носител</translation>
        </message>
    </context>
    <context>
        <name>Menu</name>
        <message>
            <source>&amp;About Tavolin...</source>
            <translation>&amp;За Tavolin...</translation>
        </message>
        <message>
            <source>&amp;Arrange Icons</source>
            <translation>&amp;Подреждане на иконите</translation>
        </message>
        <message>
            <source>&amp;Browse</source>
            <translation>&amp;Преглед на диска</translation>
        </message>
        <message>
            <source>&amp;Bulgarian</source>
            <translation>&amp;Български</translation>
        </message>
        <message>
            <source>&amp;Cascade</source>
            <translation>&amp;Каскадно</translation>
        </message>
        <message>
            <source>&amp;Close</source>
            <translation>&amp;Затваряне</translation>
        </message>
        <message>
            <source>&amp;Dark</source>
            <translation>&amp;Тъмна</translation>
        </message>
        <message>
            <source>&amp;English</source>
            <translation>&amp;English</translation>
        </message>
        <message>
            <source>&amp;Export Media...</source>
            <translation>Износ на носи&amp;тел...</translation>
        </message>
        <message>
            <source>&amp;File</source>
            <translation>&amp;Файл</translation>
        </message>
        <message>
            <source>&amp;Help</source>
            <translation>Помо&amp;щ</translation>
        </message>
        <message>
            <source>&amp;Help Topics</source>
            <translation>&amp;Теми от помощта</translation>
        </message>
        <message>
            <source>&amp;Image Tools</source>
            <translation>Инстр&amp;ументи</translation>
        </message>
        <message>
            <source>&amp;Language</source>
            <translation>&amp;Език</translation>
        </message>
        <message>
            <source>&amp;Light</source>
            <translation>&amp;Светла</translation>
        </message>
        <message>
            <source>&amp;Open Media...</source>
            <translation>&amp;Отваряне на носител...</translation>
        </message>
        <message>
            <source>&amp;Status Bar</source>
            <translation>Лента на &amp;състоянието</translation>
        </message>
        <message>
            <source>&amp;System</source>
            <translation>Систе&amp;мна</translation>
        </message>
        <message>
            <source>&amp;Tile</source>
            <translation>&amp;Един до друг</translation>
        </message>
        <message>
            <source>&amp;Toolbar</source>
            <translation>&amp;Лента с инструменти</translation>
        </message>
        <message>
            <source>&amp;View</source>
            <translation>&amp;Изглед</translation>
        </message>
        <message>
            <source>&amp;Window</source>
            <translation>&amp;Прозорец</translation>
        </message>
        <message>
            <source>1 x 1</source>
            <translation>1 x 1</translation>
        </message>
        <message>
            <source>1 x 2</source>
            <translation>1 x 2</translation>
        </message>
        <message>
            <source>2 x 1</source>
            <translation>2 x 1</translation>
        </message>
        <message>
            <source>2 x 2</source>
            <translation>2 x 2</translation>
        </message>
        <message>
            <source>2 x 3</source>
            <translation>2 x 3</translation>
        </message>
        <message>
            <source>2 x 4</source>
            <translation>2 x 4</translation>
        </message>
        <message>
            <source>3 x 2</source>
            <translation>3 x 2</translation>
        </message>
        <message>
            <source>4 x 2</source>
            <translation>4 x 2</translation>
        </message>
        <message>
            <source>4 x 4</source>
            <translation>4 x 4</translation>
        </message>
        <message>
            <source>6 x 6</source>
            <translation>6 x 6</translation>
        </message>
        <message>
            <source>8 x 8</source>
            <translation>8 x 8</translation>
        </message>
        <message>
            <source>Cine Controller</source>
            <translation>Управление на киното</translation>
        </message>
        <message>
            <source>Context Menu</source>
            <translation>Контекстно меню</translation>
        </message>
        <message>
            <source>E&amp;xit</source>
            <translation>&amp;Изход</translation>
        </message>
        <message>
            <source>Export &amp;Image...</source>
            <translation>Износ на изо&amp;бражение...</translation>
        </message>
        <message>
            <source>Export Ci&amp;ne...</source>
            <translation>Износ на ки&amp;но...</translation>
        </message>
        <message>
            <source>Grid Config</source>
            <translation>Мрежа</translation>
        </message>
        <message>
            <source>Image Tools</source>
            <translation>Инструменти за изображението</translation>
        </message>
        <message>
            <source>Main</source>
            <translation>Основна</translation>
        </message>
        <message>
            <source>Measure &amp;&amp; Annotation Tools</source>
            <translation>Измерване и бележки</translation>
        </message>
        <message>
            <source>N x N</source>
            <translation>N x N</translation>
        </message>
        <message>
            <source>No Predefined Values</source>
            <translation>Няма предварителни стойности</translation>
        </message>
        <message>
            <source>No Stored Values</source>
            <translation>Няма записани стойности</translation>
        </message>
        <message>
            <source>Play</source>
            <translation>Пускане</translation>
        </message>
        <message>
            <source>Pseudo Coloring</source>
            <translation>Псевдооцветяване</translation>
        </message>
        <message>
            <source>Switch to Single View</source>
            <translation>Единичен изглед</translation>
        </message>
        <message>
            <source>T&amp;heme</source>
            <translation>&amp;Тема</translation>
        </message>
        <message>
            <source>Window Width / Level</source>
            <translation>Ширина / ниво на прозореца</translation>
        </message>
        <message>
            <source>Zoom Tools</source>
            <translation>Мащабиране</translation>
        </message>
        <message>
            <source>Link &amp;Pan</source>
            <translation>Свързано преме&amp;стване</translation>
        </message>
        <message>
            <source>Link &amp;Window/Level</source>
            <translation>Свързан п&amp;розорец/ниво</translation>
        </message>
        <message>
            <source>Link &amp;Zoom</source>
            <translation>Свързан &amp;мащаб</translation>
        </message>
        <message>
            <source>No Presentation States</source>
            <translation>Няма състояния на представяне</translation>
        </message>
        <message>
            <source>&amp;Adjust</source>
            <translation>&amp;Настройка</translation>
        </message>
        <message>
            <source>&amp;Apply to All</source>
            <translation>&amp;Прилагане към всички</translation>
        </message>
        <message>
            <source>&amp;Arrow</source>
            <translation>&amp;Стрелка</translation>
        </message>
        <message>
            <source>&amp;Brain</source>
            <translation>&amp;Мозък</translation>
        </message>
        <message>
            <source>&amp;Cine</source>
            <translation>&amp;Кино</translation>
        </message>
        <message>
            <source>&amp;Cine Controller</source>
            <translation>Управление на &amp;киното</translation>
        </message>
        <message>
            <source>&amp;Delete Object</source>
            <translation>&amp;Изтриване на обекта</translation>
        </message>
        <message>
            <source>&amp;Density Meter</source>
            <translation>Плътно&amp;мер</translation>
        </message>
        <message>
            <source>&amp;Differ</source>
            <translation>&amp;Разлика</translation>
        </message>
        <message>
            <source>&amp;Ellipse</source>
            <translation>&amp;Елипса</translation>
        </message>
        <message>
            <source>&amp;Fire</source>
            <translation>&amp;Огън</translation>
        </message>
        <message>
            <source>&amp;Flip</source>
            <translation>Обръ&amp;щане</translation>
        </message>
        <message>
            <source>&amp;Free Zoom</source>
            <translation>&amp;Свободно мащабиране</translation>
        </message>
        <message>
            <source>&amp;Gold</source>
            <translation>&amp;Злато</translation>
        </message>
        <message>
            <source>&amp;Grid Config</source>
            <translation>Мр&amp;ежа</translation>
        </message>
        <message>
            <source>&amp;Horizontal</source>
            <translation>&amp;Хоризонтално</translation>
        </message>
        <message>
            <source>&amp;Hot Metal</source>
            <translation>&amp;Нажежен метал</translation>
        </message>
        <message>
            <source>&amp;Invert</source>
            <translation>&amp;Инвертиране</translation>
        </message>
        <message>
            <source>&amp;Left</source>
            <translation>Н&amp;аляво</translation>
        </message>
        <message>
            <source>&amp;Line</source>
            <translation>&amp;Линия</translation>
        </message>
        <message>
            <source>&amp;Measure &amp;&amp; Annotation Tools</source>
            <translation>Измерване и &amp;бележки</translation>
        </message>
        <message>
            <source>&amp;Move / Pan</source>
            <translation>Пр&amp;еместване</translation>
        </message>
        <message>
            <source>&amp;Move Objects</source>
            <translation>&amp;Преместване на обекти</translation>
        </message>
        <message>
            <source>&amp;Overlay</source>
            <translation>&amp;Надписи</translation>
        </message>
        <message>
            <source>&amp;Pixel to Pixel</source>
            <translation>&amp;Пиксел към пиксел</translation>
        </message>
        <message>
            <source>&amp;Predefined Values</source>
            <translation>&amp;Предварителни стойности</translation>
        </message>
        <message>
            <source>&amp;Previous Series</source>
            <translation>Пр&amp;едишна серия</translation>
        </message>
        <message>
            <source>&amp;Rainbow</source>
            <translation>&amp;Дъга</translation>
        </message>
        <message>
            <source>&amp;Reset</source>
            <translation>Н&amp;улиране</translation>
        </message>
        <message>
            <source>&amp;Reset Label</source>
            <translation>&amp;Връщане на надписа</translation>
        </message>
        <message>
            <source>&amp;Right</source>
            <translation>На&amp;дясно</translation>
        </message>
        <message>
            <source>&amp;Rotate</source>
            <translation>&amp;Завъртане</translation>
        </message>
        <message>
            <source>&amp;Spy Glass</source>
            <translation>&amp;Лупа</translation>
        </message>
        <message>
            <source>&amp;Stop</source>
            <translation>&amp;Спиране</translation>
        </message>
        <message>
            <source>&amp;Stored Values</source>
            <translation>&amp;Записани стойности</translation>
        </message>
        <message>
            <source>&amp;Tissue</source>
            <translation>&amp;Тъкан</translation>
        </message>
        <message>
            <source>&amp;Use Bulgarian Help</source>
            <translation>Помощ на &amp;български</translation>
        </message>
        <message>
            <source>&amp;Vertical</source>
            <translation>&amp;Вертикално</translation>
        </message>
        <message>
            <source>&amp;Visible</source>
            <translation>&amp;Видими</translation>
        </message>
        <message>
            <source>&amp;Window Width / Level</source>
            <translation>&amp;Ширина / ниво на прозореца</translation>
        </message>
        <message>
            <source>&amp;Window Zoom</source>
            <translation>Мащабиране на &amp;област</translation>
        </message>
        <message>
            <source>&amp;Zoom</source>
            <translation>&amp;Мащаб</translation>
        </message>
        <message>
            <source>&amp;Zoom Tools</source>
            <translation>&amp;Мащабиране</translation>
        </message>
        <message>
            <source>An&amp;gle</source>
            <translation>&amp;Ъгъл</translation>
        </message>
        <message>
            <source>Anno&amp;tation</source>
            <translation>&amp;Бележка</translation>
        </message>
        <message>
            <source>Cop&amp;y</source>
            <translation>&amp;Копиране</translation>
        </message>
        <message>
            <source>Delete &amp;All Objects</source>
            <translation>Изтриване на вси&amp;чки обекти</translation>
        </message>
        <message>
            <source>Fi&amp;t</source>
            <translation>Поб&amp;иране</translation>
        </message>
        <message>
            <source>Gr&amp;ay Scale</source>
            <translation>&amp;Сива скала</translation>
        </message>
        <message>
            <source>MP&amp;R</source>
            <translation>MP&amp;R</translation>
        </message>
        <message>
            <source>Mea&amp;sure &amp;&amp; Annotations</source>
            <translation>Измерване и &amp;бележки</translation>
        </message>
        <message>
            <source>Nex&amp;t Series</source>
            <translation>С&amp;ледваща серия</translation>
        </message>
        <message>
            <source>One Frame &amp;Back</source>
            <translation>Един кадър &amp;назад</translation>
        </message>
        <message>
            <source>One Frame &amp;Forward</source>
            <translation>Един кадър на&amp;пред</translation>
        </message>
        <message>
            <source>Overlay &amp;Planes</source>
            <translation>&amp;Равнини на наслагване</translation>
        </message>
        <message>
            <source>Overlay Planes I&amp;nverted</source>
            <translation>Ин&amp;вертирани равнини на наслагване</translation>
        </message>
        <message>
            <source>Pr&amp;esentation States</source>
            <translation>Състояния на пре&amp;дставяне</translation>
        </message>
        <message>
            <source>Pseudo Colorin&amp;g</source>
            <translation>Псевдо&amp;оцветяване</translation>
        </message>
        <message>
            <source>Set Playback Sp&amp;eed</source>
            <translation>С&amp;корост на прожекцията</translation>
        </message>
        <message>
            <source>Zoom &amp;In</source>
            <translation>&amp;Увеличаване</translation>
        </message>
        <message>
            <source>Zoom &amp;Out</source>
            <translation>&amp;Намаляване</translation>
        </message>
    </context>
    <context>
        <name>Overlay</name>
        <message>
            <source>Frame: %4d</source>
            <translation>Кадър: %4d</translation>
        </message>
        <message>
            <source>Zoom : %.2f</source>
            <translation>Мащаб : %.2f</translation>
        </message>
        <message>
            <source>Pat. ID: %s</source>
            <translation>ИД пац.: %s</translation>
        </message>
        <message>
            <source>Std. ID: %s</source>
            <translation>ИД изсл.: %s</translation>
        </message>
        <message>
            <source>Std. Descr.: %s</source>
            <translation>Опис. изсл.: %s</translation>
        </message>
        <message>
            <source>Ser. #: %s</source>
            <translation>Сер. №: %s</translation>
        </message>
        <message>
            <source>Img. #: %s</source>
            <translation>Изобр. №: %s</translation>
        </message>
        <message>
            <source>C: %s</source>
            <translation>C: %s</translation>
        </message>
        <message>
            <source>Acc. #: %s</source>
            <translation>Вх. №: %s</translation>
        </message>
        <message>
            <source>Slice Thk.: %s mm</source>
            <translation>Деб. срез: %s mm</translation>
        </message>
        <message>
            <source>Tilt: %s</source>
            <translation>Наклон: %s</translation>
        </message>
        <message>
            <source>Exp. Time: %s ms</source>
            <translation>Вр. експ.: %s ms</translation>
        </message>
        <message>
            <source>Image Laterality : %s</source>
            <translation>Страна : %s</translation>
        </message>
        <message>
            <source>Overlay: %s</source>
            <translation>Наслагване: %s</translation>
        </message>
        <message>
            <source>Overlay Descr.: %s</source>
            <translation>Опис. наслагв.: %s</translation>
        </message>
        <message>
            <source>Slice Pos.: %.2f mm</source>
            <translation>Поз. срез: %.2f mm</translation>
        </message>
    </context>
    <context>
        <name>QMdiSubWindow</name>
        <message>
            <source>%1 - [%2]</source>
            <translation>%1 - [%2]</translation>
        </message>
        <message>
            <source>- [%1]</source>
            <translation>- [%1]</translation>
        </message>
    </context>
    <context>
        <name>Strings</name>
        <message>
            <source>OLE initialization failed.  Make sure that the OLE libraries are the correct version.</source>
            <translation>Инициализацията на OLE не успя.  Проверете дали библиотеките на OLE са в правилната версия.</translation>
        </message>
        <message>
            <source>pixels</source>
            <translation>пиксела</translation>
        </message>
        <message>
            <source>mm</source>
            <translation>mm</translation>
        </message>
        <message>
            <source>sq. cm</source>
            <translation>кв. см</translation>
        </message>
        <message>
            <source>Area: </source>
            <translation>Площ: </translation>
        </message>
        <message>
            <source>Mean: </source>
            <translation>Средно: </translation>
        </message>
        <message>
            <source>Play</source>
            <translation>Пускане</translation>
        </message>
        <message>
            <source>Pause</source>
            <translation>Пауза</translation>
        </message>
        <message>
            <source>Switch to Multi View
Switch to Multi View</source>
            <translation>Изглед с мрежа
Изглед с мрежа</translation>
        </message>
        <message>
            <source>The number of colors displayed on your monitor is too low.
The Tavolin requires at least 24 bits per pixel display in order to work.</source>
            <translation>Броят на цветовете, които мониторът показва, е твърде малък.
Tavolin изисква поне 24 бита на пиксел, за да работи.</translation>
        </message>
        <message>
            <source>Tavolin</source>
            <translation>Tavolin</translation>
        </message>
        <message>
            <source>Opens the DICOMDIR Browser dialog.
Browse the DICOMCD contents.</source>
            <translation>Отваря прегледа на DICOMDIR.
Преглед на съдържанието на DICOM диска.</translation>
        </message>
        <message>
            <source>Inverts the image grey scale
Invert</source>
            <translation>Обръща сивата скала на изображението
Инвертиране</translation>
        </message>
        <message>
            <source>Applies image commands to every image of the series
Apply to All</source>
            <translation>Прилага командите към всички изображения на серията
Прилагане към всички</translation>
        </message>
        <message>
            <source>Zooms in or out by dragging the mouse up or down
Free Zoom</source>
            <translation>Увеличава или намалява с плъзгане на мишката нагоре или надолу
Свободно мащабиране</translation>
        </message>
        <message>
            <source>Enlarges the image a step at each click
Zoom In</source>
            <translation>Увеличава изображението с една стъпка при всяко щракване
Увеличаване</translation>
        </message>
        <message>
            <source>Reduces the image a step at each click
Zoom Out</source>
            <translation>Намалява изображението с една стъпка при всяко щракване
Намаляване</translation>
        </message>
        <message>
            <source>Zooms into a rectangle drawn with the mouse
Window Zoom</source>
            <translation>Увеличава правоъгълник, начертан с мишката
Мащабиране на област</translation>
        </message>
        <message>
            <source>Shows one image pixel per screen pixel
Pixel to Pixel</source>
            <translation>Показва един пиксел от изображението на пиксел от екрана
Пиксел към пиксел</translation>
        </message>
        <message>
            <source>Magnifies the image under the mouse
Spy Glass</source>
            <translation>Увеличава изображението под мишката
Лупа</translation>
        </message>
        <message>
            <source>Fits the image into its cell
Fit</source>
            <translation>Побира изображението в клетката му
Побиране</translation>
        </message>
        <message>
            <source>Shows or hides the zoom tool bar
Toggle Zoom Tools</source>
            <translation>Показва или скрива лентата за мащабиране
Лента за мащабиране</translation>
        </message>
        <message>
            <source>Moves the image by dragging the mouse
Move / Pan</source>
            <translation>Премества изображението с плъзгане на мишката
Преместване</translation>
        </message>
        <message>
            <source>Shows or hides the overlay text
Overlay</source>
            <translation>Показва или скрива текста върху изображението
Надписи</translation>
        </message>
        <message>
            <source>Shows or hides the image tool bar
Toggle Image Tools</source>
            <translation>Показва или скрива лентата с инструменти за изображението
Инструменти за изображението</translation>
        </message>
        <message>
            <source>Adjusts window width and level by dragging the mouse
Adjust</source>
            <translation>Настройва ширината и нивото на прозореца с плъзгане на мишката
Настройка</translation>
        </message>
        <message>
            <source>Restores the image's original window
Reset</source>
            <translation>Връща първоначалния прозорец на изображението
Нулиране</translation>
        </message>
        <message>
            <source>Rotates the image 90 degrees to the left
Rotate Left</source>
            <translation>Завърта изображението на 90 градуса наляво
Завъртане наляво</translation>
        </message>
        <message>
            <source>Rotates the image 90 degrees to the right
Rotate Right</source>
            <translation>Завърта изображението на 90 градуса надясно
Завъртане надясно</translation>
        </message>
        <message>
            <source>Mirrors the image left to right
Flip Horizontal</source>
            <translation>Обръща изображението огледално отляво надясно
Хоризонтално обръщане</translation>
        </message>
        <message>
            <source>Mirrors the image top to bottom
Flip Vertical</source>
            <translation>Обръща изображението огледално отгоре надолу
Вертикално обръщане</translation>
        </message>
        <message>
            <source>Measures a distance
Line</source>
            <translation>Измерва разстояние
Линия</translation>
        </message>
        <message>
            <source>Measures an angle
Angle</source>
            <translation>Измерва ъгъл
Ъгъл</translation>
        </message>
        <message>
            <source>Measures an elliptical area and its mean value
Ellipse</source>
            <translation>Измерва елиптична площ и средната ѝ стойност
Елипса</translation>
        </message>
        <message>
            <source>Draws an arrow
Arrow</source>
            <translation>Рисува стрелка
Стрелка</translation>
        </message>
        <message>
            <source>Writes a text annotation
Annotation</source>
            <translation>Пише текстова бележка
Бележка</translation>
        </message>
        <message>
            <source>Shows the value of a single pixel
Density Meter</source>
            <translation>Показва стойността на един пиксел
Плътномер</translation>
        </message>
        <message>
            <source>Selects and moves measurement objects
Move Objects</source>
            <translation>Избира и премества обектите на измерване
Преместване на обекти</translation>
        </message>
        <message>
            <source>Shows or hides the measurement objects
Visible</source>
            <translation>Показва или скрива обектите на измерване
Видими</translation>
        </message>
        <message>
            <source>Apply 'Brain' color scheme.
Brain</source>
            <translation>Прилага цветовата схема „Мозък“.
Мозък</translation>
        </message>
        <message>
            <source>Apply 'Differ' color scheme.
Differ</source>
            <translation>Прилага цветовата схема „Разлика“.
Разлика</translation>
        </message>
        <message>
            <source>Apply 'Fire' color scheme.
Fire</source>
            <translation>Прилага цветовата схема „Огън“.
Огън</translation>
        </message>
        <message>
            <source>Apply 'Gold' color scheme.
Gold</source>
            <translation>Прилага цветовата схема „Злато“.
Злато</translation>
        </message>
        <message>
            <source>Apply 'Gray Scale' color scheme.
Gray Scale</source>
            <translation>Прилага цветовата схема „Сива скала“.
Сива скала</translation>
        </message>
        <message>
            <source>Apply 'Hot Metal' color scheme.
Hot Metal</source>
            <translation>Прилага цветовата схема „Нажежен метал“.
Нажежен метал</translation>
        </message>
        <message>
            <source>Apply 'Rainbow' color scheme.
Rainbow</source>
            <translation>Прилага цветовата схема „Дъга“.
Дъга</translation>
        </message>
        <message>
            <source>Apply 'Tissue' color scheme.
Tissue</source>
            <translation>Прилага цветовата схема „Тъкан“.
Тъкан</translation>
        </message>
        <message>
            <source>Apply Pseudocoloring scheme.
Apply Pseudocoloring scheme</source>
            <translation>Прилага схема за псевдооцветяване.
Псевдооцветяване</translation>
        </message>
        <message>
            <source>Sets up the grid layout
Setup the Grid Layout</source>
            <translation>Настройва подредбата в мрежа
Настройка на мрежата</translation>
        </message>
        <message>
            <source>Shows one image
1 x 1</source>
            <translation>Показва едно изображение
1 x 1</translation>
        </message>
        <message>
            <source>Shows 1 row of 2 images
1 x 2</source>
            <translation>Показва 1 ред с 2 изображения
1 x 2</translation>
        </message>
        <message>
            <source>Shows 2 rows of 1 image
2 x 1</source>
            <translation>Показва 2 реда с по 1 изображение
2 x 1</translation>
        </message>
        <message>
            <source>Shows 2 rows of 2 images
2 x 2</source>
            <translation>Показва 2 реда с по 2 изображения
2 x 2</translation>
        </message>
        <message>
            <source>Shows 2 rows of 3 images
2 x 3</source>
            <translation>Показва 2 реда с по 3 изображения
2 x 3</translation>
        </message>
        <message>
            <source>Shows 2 rows of 4 images
2 x 4</source>
            <translation>Показва 2 реда с по 4 изображения
2 x 4</translation>
        </message>
        <message>
            <source>Shows 3 rows of 2 images
3 x 2</source>
            <translation>Показва 3 реда с по 2 изображения
3 x 2</translation>
        </message>
        <message>
            <source>Shows 4 rows of 2 images
4 x 2</source>
            <translation>Показва 4 реда с по 2 изображения
4 x 2</translation>
        </message>
        <message>
            <source>Shows 4 rows of 4 images
4 x 4</source>
            <translation>Показва 4 реда с по 4 изображения
4 x 4</translation>
        </message>
        <message>
            <source>Shows 6 rows of 6 images
6 x 6</source>
            <translation>Показва 6 реда с по 6 изображения
6 x 6</translation>
        </message>
        <message>
            <source>Shows 8 rows of 8 images
8 x 8</source>
            <translation>Показва 8 реда с по 8 изображения
8 x 8</translation>
        </message>
        <message>
            <source>Sets up a grid of up to 10 rows and 10 columns
N x N</source>
            <translation>Настройва мрежа до 10 реда и 10 колони
N x N</translation>
        </message>
        <message>
            <source>Shows the previous series of the study
Previous Series</source>
            <translation>Показва предишната серия на изследването
Предишна серия</translation>
        </message>
        <message>
            <source>Shows the next series of the study
Next Series</source>
            <translation>Показва следващата серия на изследването
Следваща серия</translation>
        </message>
        <message>
            <source>Shows the previous frame
One Frame Back</source>
            <translation>Показва предишния кадър
Един кадър назад</translation>
        </message>
        <message>
            <source>Plays or pauses the cine loop
Play</source>
            <translation>Пуска или спира за момент кинопрожекцията
Пускане</translation>
        </message>
        <message>
            <source>Stops the cine loop
Stop</source>
            <translation>Спира кинопрожекцията
Спиране</translation>
        </message>
        <message>
            <source>Shows the next frame
One Frame Forward</source>
            <translation>Показва следващия кадър
Един кадър напред</translation>
        </message>
        <message>
            <source>Sets the cine playback speed
Set Playback Speed</source>
            <translation>Задава скоростта на кинопрожекцията
Скорост на прожекцията</translation>
        </message>
        <message>
            <source>Shows or hides the cine tool bar
Toggle Cine Controller</source>
            <translation>Показва или скрива лентата за кино
Управление на киното</translation>
        </message>
        <message>
            <source>Shows or hides the measure and annotation tool bar
Toggle Measure Tools</source>
            <translation>Показва или скрива лентата за измерване и бележки
Измерване и бележки</translation>
        </message>
        <message>
            <source>Switch to Single View
Switch to Single View</source>
            <translation>Единичен изглед
Единичен изглед</translation>
        </message>
        <message>
            <source>Deletes the object under the mouse
Delete Object</source>
            <translation>Изтрива обекта под мишката
Изтриване на обекта</translation>
        </message>
        <message>
            <source>Deletes every object of the image
Delete All Objects</source>
            <translation>Изтрива всички обекти на изображението
Изтриване на всички обекти</translation>
        </message>
        <message>
            <source>Puts the object's label back in its place
Reset Label</source>
            <translation>Връща надписа на обекта на мястото му
Връщане на надписа</translation>
        </message>
        <message>
            <source>Uses the help in Bulgarian
Bulgarian Help</source>
            <translation>Показва помощта на български
Помощ на български</translation>
        </message>
        <message>
            <source>Synchronizes series view while scrolling
Synchronize scrolling</source>
            <translation>Синхронизира изгледите на сериите при превъртане
Синхронно превъртане</translation>
        </message>
        <message>
            <source>Turns the current tool off
Tools Off</source>
            <translation>Изключва текущия инструмент
Без инструмент</translation>
        </message>
        <message>
            <source>Shows the series as a volume in three planes: axial, coronal and sagittal
MPR</source>
            <translation>Показва серията като обем в три равнини: аксиална, коронарна и сагитална
MPR</translation>
        </message>
        <message>
            <source>Copies the media, a patient, a study or a series to a folder with its own DICOMDIR, anonymised on request
Export Media</source>
            <translation>Копира носителя, пациент, изследване или серия в папка със собствен DICOMDIR, анонимизирано при желание
Износ на носител</translation>
        </message>
        <message>
            <source>Writes the active cell, all cells or every image of the series as PNG or JPEG pictures
Export Image</source>
            <translation>Записва активната клетка, всички клетки или всички изображения на серията като PNG или JPEG картини
Износ на изображение</translation>
        </message>
        <message>
            <source>Writes the frames of the active image or the images of the series as an MP4 video or an animated GIF
Export Cine</source>
            <translation>Записва кадрите на активното изображение или изображенията на серията като MP4 видео или анимиран GIF
Износ на кино</translation>
        </message>
        <message>
            <source>Dark windows around the images, for dim reading rooms
Dark Theme</source>
            <translation>Тъмни прозорци около изображенията, за затъмнени кабинети
Тъмна тема</translation>
        </message>
        <message>
            <source>Light windows around the images
Light Theme</source>
            <translation>Светли прозорци около изображенията
Светла тема</translation>
        </message>
        <message>
            <source>The desktop's own colours
System Theme</source>
            <translation>Цветовете на работния плот
Системна тема</translation>
        </message>
        <message>
            <source>Shows the interface in the desktop's language
System Language</source>
            <translation>Показва интерфейса на езика на работния плот
Системен език</translation>
        </message>
        <message>
            <source>Shows the interface in English
English</source>
            <translation>Показва интерфейса на английски
English</translation>
        </message>
        <message>
            <source>Shows the interface in Bulgarian
Bulgarian</source>
            <translation>Показва интерфейса на български
Български</translation>
        </message>
        <message>
            <source>Ready</source>
            <translation>Готово</translation>
        </message>
        <message>
            <source>Creates a new document
New</source>
            <translation>Създава нов документ
Нов</translation>
        </message>
        <message>
            <source>Opens another media: a folder, with or without DICOMDIR, or a DICOMDIR file
Open Media</source>
            <translation>Отваря друг носител: папка със или без DICOMDIR, или файл DICOMDIR
Отваряне на носител</translation>
        </message>
        <message>
            <source>Closes the series window
Close</source>
            <translation>Затваря прозореца на серията
Затваряне</translation>
        </message>
        <message>
            <source>Copies the active cell as shown to the clipboard
Copy</source>
            <translation>Копира активната клетка, както е показана, в клипборда
Копиране</translation>
        </message>
        <message>
            <source>Cuts the selection to the clipboard
Cut</source>
            <translation>Изрязва избраното в клипборда
Изрязване</translation>
        </message>
        <message>
            <source>Inserts what the clipboard holds
Paste</source>
            <translation>Вмъква съдържанието на клипборда
Поставяне</translation>
        </message>
        <message>
            <source>Undoes the last action
Undo</source>
            <translation>Отменя последното действие
Отмяна</translation>
        </message>
        <message>
            <source>Arranges the icons of minimised windows
Arrange Icons</source>
            <translation>Подрежда иконите на минимизираните прозорци
Подреждане на иконите</translation>
        </message>
        <message>
            <source>Arranges the windows so they overlap
Cascade Windows</source>
            <translation>Подрежда прозорците един върху друг
Каскадно</translation>
        </message>
        <message>
            <source>Arranges the windows side by side
Tile Windows</source>
            <translation>Подрежда прозорците един до друг
Един до друг</translation>
        </message>
        <message>
            <source>Shows the program's version
About</source>
            <translation>Показва версията на програмата
За програмата</translation>
        </message>
        <message>
            <source>Quits the application
Exit</source>
            <translation>Затваря програмата
Изход</translation>
        </message>
        <message>
            <source>Opens the help
Help Topics</source>
            <translation>Отваря помощта
Теми от помощта</translation>
        </message>
        <message>
            <source>Opens the help
Help</source>
            <translation>Отваря помощта
Помощ</translation>
        </message>
        <message>
            <source>Moves to the next pane
Next Pane</source>
            <translation>Преминава към следващия панел
Следващ панел</translation>
        </message>
        <message>
            <source>Moves to the previous pane
Previous Pane</source>
            <translation>Преминава към предишния панел
Предишен панел</translation>
        </message>
        <message>
            <source>Shows or hides the main tool bar
Toggle ToolBar</source>
            <translation>Показва или скрива основната лента с инструменти
Лента с инструменти</translation>
        </message>
        <message>
            <source>Shows or hides the status bar
Toggle StatusBar</source>
            <translation>Показва или скрива лентата на състоянието
Лента на състоянието</translation>
        </message>
        <message>
            <source>Shows or hides the overlay planes stored with the images
Overlay Planes</source>
            <translation>Показва или скрива равнините на наслагване, записани с изображенията
Равнини на наслагване</translation>
        </message>
        <message>
            <source>Draws the overlay planes by inverting the pixels under them instead of in colour
Overlay Planes Inverted</source>
            <translation>Рисува равнините на наслагване, като инвертира пикселите под тях вместо в цвят
Инвертирани равнини на наслагване</translation>
        </message>
        <message>
            <source>The other pane takes the window/level of the active image
Link Window/Level</source>
            <translation>Другият панел приема прозореца/нивото на активното изображение
Свързан прозорец/ниво</translation>
        </message>
        <message>
            <source>The other pane shows its images at the scale of the active image
Link Zoom</source>
            <translation>Другият панел показва изображенията си в мащаба на активното изображение
Свързан мащаб</translation>
        </message>
        <message>
            <source>The other pane follows the active image's pan
Link Pan</source>
            <translation>Другият панел следва преместването на активното изображение
Свързано преместване</translation>
        </message>
        <message>
            <source>Returns to the image's own display, without the presentation state
Reset</source>
            <translation>Връща собствения изглед на изображението, без състоянието на представяне
Нулиране</translation>
        </message>
        <message>
            <source>Shows the image as a saved presentation state that references it says
Presentation States</source>
            <translation>Показва изображението така, както казва записано състояние на представяне, което го сочи
Състояния на представяне</translation>
        </message>
    </context>
    <context>
        <name>Volume</name>
        <message>
            <source>Pos: %.1f mm</source>
            <translation>Поз.: %.1f mm</translation>
        </message>
        <message>
            <source>Axial</source>
            <translation>Аксиална</translation>
        </message>
        <message>
            <source>Coronal</source>
            <translation>Коронална</translation>
        </message>
        <message>
            <source>Sagittal</source>
            <translation>Сагитална</translation>
        </message>
        <message>
            <source>A volume needs at least three images.</source>
            <translation>Обемът изисква поне три изображения.</translation>
        </message>
        <message>
            <source>The images have no position and orientation.</source>
            <translation>Изображенията нямат позиция и ориентация.</translation>
        </message>
        <message>
            <source>The images have no pixel spacing.</source>
            <translation>Изображенията нямат размер на пиксела.</translation>
        </message>
        <message>
            <source>The images differ in size.</source>
            <translation>Изображенията се различават по размер.</translation>
        </message>
        <message>
            <source>The images differ in pixel spacing.</source>
            <translation>Изображенията се различават по размер на пиксела.</translation>
        </message>
        <message>
            <source>The images are not parallel.</source>
            <translation>Изображенията не са успоредни.</translation>
        </message>
        <message>
            <source>The images do not share a frame of reference.</source>
            <translation>Изображенията нямат обща отправна система.</translation>
        </message>
        <message>
            <source>Two images lie at the same position.</source>
            <translation>Две изображения са на една и съща позиция.</translation>
        </message>
        <message>
            <source>The images do not lie along one line.</source>
            <translation>Изображенията не лежат по една линия.</translation>
        </message>
        <message>
            <source>The images are too far apart to form a volume.</source>
            <translation>Изображенията са твърде далеч едно от друго, за да образуват обем.</translation>
        </message>
        <message>
            <source>The images are spaced too unevenly to form a volume.</source>
            <translation>Изображенията са разположени твърде неравномерно, за да образуват обем.</translation>
        </message>
        <message>
            <source>Uneven slice spacing (%.2f to %.2f mm) resampled to %.2f mm.</source>
            <translation>Неравномерно разстояние между срезовете (от %.2f до %.2f mm), преизчислено на %.2f mm.</translation>
        </message>
        <message>
            <source>%sGantry tilt of %.1f° corrected.</source>
            <translation>%sНаклонът на гентрито от %.1f° е коригиран.</translation>
        </message>
        <message>
            <source>The volume is larger than the memory allows.</source>
            <translation>Обемът е по-голям, отколкото паметта позволява.</translation>
        </message>
        <message>
            <source>The values span more than 16 bits.</source>
            <translation>Стойностите обхващат повече от 16 бита.</translation>
        </message>
        <message>
            <source>An image of the series cannot be read.</source>
            <translation>Изображение от серията не може да бъде прочетено.</translation>
        </message>
        <message>
            <source>The images are not greyscale.</source>
            <translation>Изображенията не са в сива скала.</translation>
        </message>
        <message>
            <source>Multi-frame images are not stacked into a volume.</source>
            <translation>Многокадровите изображения не се подреждат в обем.</translation>
        </message>
        <message>
            <source>The image has too many frames for a volume.</source>
            <translation>Изображението има твърде много кадри за обем.</translation>
        </message>
        <message>
            <source>The volume (%1 MB) is larger than the memory allows.</source>
            <translation>Обемът (%1 MB) е по-голям, отколкото паметта позволява.</translation>
        </message>
        <message>
            <source>Values above %1 are clipped.</source>
            <translation>Стойностите над %1 са отрязани.</translation>
        </message>
        <message>
            <source>There is not enough memory for the volume.</source>
            <translation>Няма достатъчно памет за обема.</translation>
        </message>
        <message>
            <source>An image of the series cannot be decoded.</source>
            <translation>Изображение от серията не може да бъде декодирано.</translation>
        </message>
        <message>
            <source>Loading was cancelled.</source>
            <translation>Зареждането беше прекратено.</translation>
        </message>
        <message>
            <source>MIP</source>
            <translation>MIP</translation>
        </message>
        <message>
            <source>MinIP</source>
            <translation>MinIP</translation>
        </message>
        <message>
            <source>Average</source>
            <translation>Средно</translation>
        </message>
        <message>
            <source> (oblique)</source>
            <translation> (наклонена)</translation>
        </message>
    </context>
</TS>
